// The airspeed indicator's three bitmaps, drawn from the numbers of its records.
#include <cstdio>

#include "canvas.h"
#include "dial.h"
#include "geometry.h"
#include "program.h"
#include "text.h"

using namespace art;
using namespace fallowby;

namespace {

// The needle record places its pivot at this same pixel, so the marks and arcs drawn around it
// stay concentric with the moving needle.
const Point centre = pixel_centre(pivot);
constexpr Rgb metal = rgb255(150, 152, 156);
constexpr Rgb plate = rgb255(16, 16, 17);
constexpr Rgb dial_grey = rgb255(52, 54, 56);
constexpr Rgb marking = rgb255(246, 246, 242);

constexpr double plate_corner = 10.0;
constexpr double bezel_inner = 144.0;
constexpr double bezel_outer = 150.5;
// Ticks share this outer end, 2 short of the bezel's inner edge at 144; a major tick is 12 long
// and a minor one 6.5.
constexpr double tick_outer = 142.0;
constexpr double major_inner = 130.0;
constexpr double minor_inner = 135.5;
constexpr double numeral_radius = 92.0;

// Goes through the same calibration points as the needle's record, so moving a point shifts the
// printed marks and the needle together.
double knots_angle(double knots)
{
    return calibrated_angle(pivot, calibration, knots);
}

}  // namespace

void draw_face(cairo_t* cr, const BitmapEntry&)
{
    rounded_box(cr, 0, 0, face.width, face.height, plate_corner, plate);
    for (double x : {20.0, face.width - 20.0}) {
        for (double y : {20.0, face.height - 20.0}) {
            // The turn depends on the screw's position: at (20, 20) it is 30 + 6 + 4 = 40.
            screw_head(cr, {x, y}, 9, 30 + x * 0.3 + y * 0.2, metal);
        }
    }

    // Painted first and 1 wider than the bezel, so only a thin dark rim is left showing around it.
    disc(cr, centre, bezel_outer + 1.0, shade(plate, -0.6));
    textured_disc(cr, centre, bezel_inner, dial_grey, 0.12, 61);
    bezel(cr, centre, bezel_inner, bezel_outer, shade(metal, -0.35));

    for (int knots : major_ticks) {
        tick(cr, centre, knots_angle(knots), major_inner, tick_outer, 2.8, marking);
    }
    for (int knots : minor_ticks) {
        tick(cr, centre, knots_angle(knots), minor_inner, tick_outer, 1.7, marking);
    }

    Font digits = numeral_font();
    for (int knots : numerals) {
        // Room for three digits and the NUL; snprintf would cut a longer number instead of
        // overrunning.
        char text[4];
        std::snprintf(text, sizeof text, "%d", knots);
        text_at_radius(cr, digits, 20, centre, knots_angle(knots), numeral_radius, text, marking);
    }

    Font legend = label_font();
    text_centred(cr, legend, 15, {centre.x, centre.y - 44}, "AIR SPEED", marking);
    // Under the readout window, which the host draws over it.
    text_centred(cr, legend, 13, {readout_box.x + readout_box.width / 2.0, readout_box.y + readout_box.height / 2.0},
                 "KNOTS", marking);

    hub(cr, centre, 8, shade(dial_grey, -0.2));
}

// Uses the face's centre unshifted, and the element's record sets no position, so this bitmap must
// keep the face's origin for the arcs to meet the ticks.
void draw_range_arcs(cairo_t* cr, const BitmapEntry&)
{
    constexpr Rgb arc_white = rgb255(245, 245, 245);
    constexpr Rgb arc_green = rgb255(36, 176, 64);
    constexpr Rgb arc_yellow = rgb255(242, 204, 32);
    constexpr Rgb arc_red = rgb255(224, 32, 28);
    // The white arc lies partly under the green one.
    band(cr, centre, white_arc.inner_radius, white_arc.outer_radius, knots_angle(white_arc.from_knots),
         knots_angle(white_arc.to_knots), arc_white);
    band(cr, centre, green_arc.inner_radius, green_arc.outer_radius, knots_angle(green_arc.from_knots),
         knots_angle(green_arc.to_knots), arc_green);
    band(cr, centre, yellow_arc.inner_radius, yellow_arc.outer_radius, knots_angle(yellow_arc.from_knots),
         knots_angle(yellow_arc.to_knots), arc_yellow);
    // Drawn last, so it stays on top of any arc it touches.
    tick(cr, centre, knots_angle(red_line_knots), red_line_inner, red_line_outer, 4.0, arc_red);
}

void draw_needle(cairo_t* cr, const BitmapEntry&)
{
    // Pointing right from the pivot pixel: a long white blade to a fine tip
    // in the last column, and a dark counterweight of two lobes behind it.
    const Point at = pixel_centre(needle_ofs);
    constexpr Rgb tail = rgb255(72, 74, 78);
    // The length runs from the pivot to the bitmap's right edge, so changing needle_ofs.x also
    // changes the blade.
    pointer(cr, at, 0, 2.0, fallowby::needle.width - at.x, 2.3, 0.62, marking);

    // Drops any path left by earlier drawing, which cairo_fill would otherwise fill as well.
    cairo_new_path(cr);
    // The bar ends exactly at at.x, since the 0.5 added to its start is taken off its width.
    cairo_rectangle(cr, needle_first_lobe.x + 0.5, at.y - 1.4, at.x - needle_first_lobe.x - 0.5, 2.8);
    set_colour(cr, tail);
    cairo_fill(cr);
    disc(cr, pixel_centre(needle_first_lobe), needle_first_lobe_radius, tail);
    // Painted after the blade and the bar, so it covers their ends at the pivot.
    disc(cr, at, needle_pivot_lobe_radius, tail);
    disc(cr, at, 2.0, shade(tail, 0.25));
}
