/*
 * Sets up, saves and frees the Cairo image surface that the drawing code paints on, together with
 * the colour arithmetic and the error exit the rest relies on. Canvas is a plain struct that frees
 * nothing itself, so each canvas_create needs one canvas_destroy. Failures do not come back to the
 * caller: they end in fail, which exits the process.
 */
#include "canvas.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace art {

Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb shade(Rgb c, double amount)
{
    // A grey of 0.4 shaded by -0.45 mixes 0.45 of the way to black and gives 0.22.
    return amount >= 0 ? mix(c, white, amount) : mix(c, black, -amount);
}

Canvas canvas_create(int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        fail("cannot make a %dx%d canvas: %s", width, height,
             cairo_status_to_string(cairo_surface_status(surface)));
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    return {.surface = surface, .cr = cr, .width = width, .height = height};
}

void canvas_destroy(Canvas& canvas)
{
    // The context holds its own reference to the surface, so the memory goes once both calls have
    // run.
    cairo_destroy(canvas.cr);
    cairo_surface_destroy(canvas.surface);
    canvas.cr = nullptr;
    canvas.surface = nullptr;
}

void canvas_write_png(const Canvas& canvas, const char* path)
{
    cairo_surface_flush(canvas.surface);
    cairo_status_t status = cairo_surface_write_to_png(canvas.surface, path);
    if (status != CAIRO_STATUS_SUCCESS) {
        fail("cannot write %s: %s", path, cairo_status_to_string(status));
    }
}

void set_colour(cairo_t* cr, Rgb c, double alpha)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void fail(const char* format, ...)
{
    std::fputs("art: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::exit(1);
}

}  // namespace art
