/*
 * Draws panel controls as layers of flat and gradient fills, each laid over part of the one
 * before, so the order of calls inside a function decides which edges look lit or dark. Shapes
 * come from the path and fill helpers in dial, tones from shade() on a base colour, and gradients
 * go through fill_pattern. Bevels and line widths derived from a control's size have a lower limit
 * of 1.5, so small controls keep visible edges.
 */
#include "controls.h"

#include <algorithm>
#include <cmath>

#include "dial.h"

namespace art {

namespace {

constexpr double pi = 3.14159265358979323846;

// Takes over the pattern: the caller must not use p afterwards. The fill also clears the current
// path.
void fill_pattern(cairo_t* cr, cairo_pattern_t* p)
{
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

}  // namespace

void raised_block(cairo_t* cr, Box b, double corner, double bevel, Rgb face)
{
    // Shadow side first, the lit side over it offset up-left, then the face.
    rounded_box(cr, b.x, b.y, b.w, b.h, corner, shade(face, -0.45));
    // With bevel 5 the lit box stops 3 short of the right and bottom edges and the face 5 short,
    // so 3 units of shadow and 2 of light show there.
    rounded_box(cr, b.x, b.y, b.w - bevel * 0.6, b.h - bevel * 0.6, corner, shade(face, 0.45));
    rounded_box_path(cr, b.x + bevel, b.y + bevel, b.w - 2 * bevel, b.h - 2 * bevel, std::max(0.0, corner - bevel));
    cairo_pattern_t* p = cairo_pattern_create_linear(b.x, b.y, b.x + b.w, b.y + b.h);
    Rgb lit = shade(face, 0.12);
    Rgb dim = shade(face, -0.12);
    cairo_pattern_add_color_stop_rgb(p, 0, lit.r, lit.g, lit.b);
    cairo_pattern_add_color_stop_rgb(p, 1, dim.r, dim.g, dim.b);
    fill_pattern(cr, p);
}

void recessed_window(cairo_t* cr, Box b, double corner, double rim, Rgb inside, Rgb panel)
{
    rounded_box(cr, b.x - rim, b.y - rim, b.w + 2 * rim, b.h + 2 * rim, corner + rim, shade(panel, -0.5));
    // Starting at the box corner, not at the rim, leaves the dark rim showing above and to the
    // left.
    rounded_box(cr, b.x, b.y, b.w + rim, b.h + rim, corner, shade(panel, 0.35));
    rounded_box(cr, b.x, b.y, b.w, b.h, corner, inside);
    // Inner shadow along the top and left.
    cairo_save(cr);
    rounded_box_path(cr, b.x, b.y, b.w, b.h, corner);
    cairo_clip(cr);
    double depth = std::max(1.5, std::min(b.w, b.h) * 0.08);
    cairo_pattern_t* top = cairo_pattern_create_linear(0, b.y, 0, b.y + depth);
    cairo_pattern_add_color_stop_rgba(top, 0, 0, 0, 0, 0.6);
    cairo_pattern_add_color_stop_rgba(top, 1, 0, 0, 0, 0);
    // cairo_clip has emptied the path, so the strip is a path of its own.
    cairo_rectangle(cr, b.x, b.y, b.w, depth);
    fill_pattern(cr, top);
    cairo_pattern_t* left = cairo_pattern_create_linear(b.x, 0, b.x + depth, 0);
    cairo_pattern_add_color_stop_rgba(left, 0, 0, 0, 0, 0.5);
    cairo_pattern_add_color_stop_rgba(left, 1, 0, 0, 0, 0);
    cairo_rectangle(cr, b.x, b.y, depth, b.h);
    fill_pattern(cr, left);
    cairo_restore(cr);
}

void push_button(cairo_t* cr, Box b, const char* legend, Font font, double size, Rgb face, Rgb lettering)
{
    double bevel = std::max(1.5, std::min(b.w, b.h) * 0.09);
    // Corner equals bevel here, so the face inside comes out with square corners.
    raised_block(cr, b, bevel, bevel, face);
    text_lines_centred(cr, font, size, box_centre(b), legend, lettering);
}

void knob(cairo_t* cr, Point c, double radius, double pointer_angle, Rgb base)
{
    // Knurled skirt: alternate light and dark teeth round the rim.
    disc(cr, c, radius, shade(base, -0.55));
    constexpr int teeth = 28;
    for (int k = 0; k < teeth; ++k) {
        double a0 = 2 * pi * k / teeth;
        // Each tooth takes half of its 12.86 degree pitch; the dark disc shows through the other
        // half.
        double a1 = a0 + pi / teeth;
        double light = 0.5 + 0.5 * std::cos(a0 + pi / 4 + pi);  // lit from the upper left
        cairo_new_path(cr);
        cairo_arc(cr, c.x, c.y, radius - 0.6, a0, a1);
        cairo_arc_negative(cr, c.x, c.y, radius * 0.8, a1, a0);
        cairo_close_path(cr);
        // light runs from 0 to 1, so teeth range from 0.2 darker than base to 0.2 lighter.
        set_colour(cr, shade(base, 0.4 * light - 0.2));
        cairo_fill(cr);
    }
    // Domed cap.
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, radius * 0.78, 0, 2 * pi);
    cairo_pattern_t* cap =
        cairo_pattern_create_radial(c.x - radius * 0.3, c.y - radius * 0.3, radius * 0.05, c.x, c.y, radius * 0.8);
    Rgb hi = shade(base, 0.35);
    Rgb lo = shade(base, -0.35);
    cairo_pattern_add_color_stop_rgb(cap, 0, hi.r, hi.g, hi.b);
    cairo_pattern_add_color_stop_rgb(cap, 0.6, base.r, base.g, base.b);
    cairo_pattern_add_color_stop_rgb(cap, 1, lo.r, lo.g, lo.b);
    fill_pattern(cr, cap);
    // Index line from near the centre out to the rim.
    tick(cr, c, pointer_angle, radius * 0.15, radius * 0.95, std::max(1.5, radius * 0.14), white);
}

void lamp_text(cairo_t* cr, Box b, const char* legend, Font font, double size, Rgb colour)
{
    cairo_save(cr);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_clip(cr);
    text_lines_centred(cr, font, size, box_centre(b), legend, colour);
    cairo_restore(cr);
}

}  // namespace art
