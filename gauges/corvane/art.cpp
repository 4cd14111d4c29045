// The fuel flow gauge's three bitmaps, drawn from the numbers of its records.
#include <cstdio>

#include "canvas.h"
#include "dial.h"
#include "geometry.h"
#include "palette_bmp.h"
#include "program.h"
#include "text.h"

using namespace art;
using namespace corvane;

namespace {

const Point centre = pixel_centre(pivot);
constexpr Rgb metal = rgb255(146, 148, 152);
constexpr Rgb plate = rgb255(30, 31, 33);
constexpr Rgb dial_black = rgb255(22, 22, 24);
constexpr Rgb marking = rgb255(244, 244, 240);

constexpr int last_entry = sizeof(calibration) / sizeof(calibration[0]) - 1;

// The marks are evenly spaced between the directions of the first and last
// calibration entries; the needle follows the uneven calibration in between.
double mark_angle(double mark)
{
    return along_sweep(direction(pivot, calibration[0]), direction(pivot, calibration[last_entry]),
                       mark / (scale_marks - 1));
}

constexpr double scale_radius = 84.0;   // the white arc
constexpr double major_outer = 101.0;
constexpr double half_outer = 96.0;
constexpr double quarter_outer = 92.0;
constexpr double numeral_radius = 67.0;

}  // namespace

void draw_background(cairo_t* cr, const BitmapEntry&)
{
    rounded_box(cr, 0, 0, background.width, background.height, 12, plate);
    textured_box(cr, 0, 0, background.width, background.height, plate, 0.12, 7);
    // textured_box paints square corners: round them off again.
    for (int corner = 0; corner < 4; ++corner) {
        double x = corner & 1 ? background.width - 12 : 0;
        double y = corner & 2 ? background.height - 12 : 0;
        cairo_save(cr);
        cairo_rectangle(cr, x, y, 12, 12);
        cairo_clip(cr);
        clear_pixels(cr, int(x), int(y), int(x) + 12, int(y) + 12);
        rounded_box_path(cr, 0, 0, background.width, background.height, 12);
        cairo_clip(cr);
        textured_box(cr, x, y, 12, 12, plate, 0.12, 7);
        cairo_restore(cr);
    }

    disc(cr, centre, bezel_outer_radius + 1.5, shade(plate, -0.5));  // shadow of the bezel on the plate
    textured_disc(cr, centre, bezel_inner_radius, dial_black, 0.2, 11);
    bezel(cr, centre, bezel_inner_radius, bezel_outer_radius, metal);

    // The stem from the hub down to the bezel, lit from the left like a rod.
    double top = centre.y;
    double bottom = centre.y + bezel_inner_radius + 2;
    cairo_pattern_t* rod = cairo_pattern_create_linear(centre.x - stem_half_width, 0, centre.x + stem_half_width, 0);
    Rgb lit = shade(metal, 0.35);
    Rgb dark = shade(metal, -0.5);
    cairo_pattern_add_color_stop_rgb(rod, 0.0, dark.r, dark.g, dark.b);
    cairo_pattern_add_color_stop_rgb(rod, 0.3, lit.r, lit.g, lit.b);
    cairo_pattern_add_color_stop_rgb(rod, 1.0, dark.r, dark.g, dark.b);
    cairo_new_path(cr);
    cairo_rectangle(cr, centre.x - stem_half_width, top, 2 * stem_half_width, bottom - top);
    cairo_set_source(cr, rod);
    cairo_fill(cr);
    cairo_pattern_destroy(rod);

    disc(cr, {centre.x + 1.5, centre.y + 2}, hub_radius, shade(dial_black, -0.4));  // hub shadow
    hub(cr, centre, hub_radius, metal);

    screw_head(cr, {17, 17}, 10, 35, metal);
    screw_head(cr, {background.width - 17.0, background.height - 17.0}, 10, 110, metal);
}

void draw_face(cairo_t* cr, const BitmapEntry&)
{
    const double first = mark_angle(0);
    const double last = mark_angle(scale_marks - 1);
    arc_line(cr, centre, scale_radius, first, last, 2.2, marking);

    for (int quarter = 0; quarter <= (scale_marks - 1) * 4; ++quarter) {
        double a = mark_angle(quarter / 4.0);
        if (quarter % 4 == 0) {
            tick(cr, centre, a, scale_radius - 1, major_outer, 3.2, marking);
        } else if (quarter % 2 == 0) {
            tick(cr, centre, a, scale_radius - 1, half_outer, 2.0, marking);
        } else {
            tick(cr, centre, a, scale_radius - 1, quarter_outer, 1.5, marking);
        }
    }

    Font numerals = numeral_font();
    for (int mark = 0; mark < scale_marks; ++mark) {
        char text[4];
        std::snprintf(text, sizeof text, "%d", mark);
        text_at_radius(cr, numerals, 19, centre, mark_angle(mark), numeral_radius, text, marking);
    }

    Font legend = label_font();
    text_centred(cr, legend, 10.5, {centre.x, centre.y - 38}, "FUEL FLOW", marking);
    text_centred(cr, numerals, 12, {centre.x - 34, centre.y + 70}, "LB/HR", marking);
    text_centred(cr, numerals, 12, {centre.x + 34, centre.y + 70}, "x 100", marking);

    // The hub and the stem show through from the background.
    clear_disc(cr, centre, hub_radius + 1);
    clear_pixels(cr, int(centre.x - stem_half_width - 1), int(centre.y), int(centre.x + stem_half_width + 2),
                 dial_face.height);
}

void draw_needle(cairo_t* cr, const BitmapEntry&)
{
    // Drawn along +x from the pivot pixel: a white blade over the full height
    // at its root with a shallow notch in the middle row, narrowing quickly
    // to a slim pointer that ends in one pixel in the last column of the middle row.
    const double mid = needle_ofs.y + 0.5;
    const double root = needle_black_outer + 1;
    const double notch = needle_black_middle + 1;
    const double shoulder = root + 20;
    const double tip = corvane::needle.width;
    const double half = corvane::needle.height / 2.0;
    cairo_new_path(cr);
    cairo_move_to(cr, root, mid - half);
    cairo_curve_to(cr, root + 8, mid - half, shoulder - 8, mid - 2.2, shoulder, mid - 2.2);
    cairo_line_to(cr, tip, mid - 0.6);
    cairo_line_to(cr, tip, mid + 0.6);
    cairo_line_to(cr, shoulder, mid + 2.2);
    cairo_curve_to(cr, shoulder - 8, mid + 2.2, root + 8, mid + half, root, mid + half);
    cairo_line_to(cr, root, mid + 1.5);
    cairo_line_to(cr, notch, mid);
    cairo_line_to(cr, root, mid - 1.5);
    cairo_close_path(cr);
    set_colour(cr, marking);
    cairo_fill(cr);

    // Over the hub the needle must stay see-through, whatever the shape above.
    clear_pixels(cr, 0, 0, needle_black_outer + 1, corvane::needle.height);
    clear_pixels(cr, 0, needle_ofs.y, needle_black_middle + 1, needle_ofs.y + 1);
}
