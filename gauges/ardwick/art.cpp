// Draws the power gauge's dial and needle.
#include <cstdio>

#include "canvas.h"
#include "dial.h"
#include "geometry.h"
#include "program.h"
#include "text.h"

using namespace art;
using namespace ardwick;

namespace {

const Rgb plate_black = rgb255(26, 26, 28);
const Rgb face_black = rgb255(20, 20, 22);
const Rgb bezel_grey = rgb255(58, 58, 62);
const Rgb screw_grey = rgb255(120, 120, 124);
const Rgb mark_white = rgb255(240, 240, 236);
const Rgb arc_yellow = rgb255(245, 200, 20);
const Rgb bar_red = rgb255(215, 30, 25);
const Rgb hub_dark = rgb255(48, 48, 52);

// Thousands of horsepower to a screen angle: 0 at 3 o'clock, clockwise.
double scale_angle(double thousands)
{
    return thousands * degrees_per_thousand;
}

}  // namespace

void draw_dial(cairo_t* cr, const BitmapEntry&)
{
    const Point centre = pixel_centre(pivot);

    // Plate with eased corners and a screw in each; the screws sit square on the plate.
    textured_box(cr, 0, 0, dial.width, dial.height, plate_black, 0.06, 0x1200);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    rounded_box(cr, 0, 0, dial.width, dial.height, 10, white);
    cairo_restore(cr);
    const double inset = 18.5;
    const double far = dial.width - inset;
    const Point screws[] = {{inset, inset}, {far, inset}, {inset, far}, {far, far}};
    const double slots[] = {30, 115, 70, 160};
    for (int i = 0; i < 4; ++i) {
        screw_head(cr, screws[i], 9, slots[i], screw_grey);
    }

    bezel(cr, centre, face_radius, bezel_outer, bezel_grey);
    textured_disc(cr, centre, face_radius, face_black, 0.05, 0x1201);

    // Ranges under the marks.
    band(cr, centre, yellow_inner, arc_outer, scale_angle(yellow_from), scale_angle(yellow_to), arc_yellow);
    band(cr, centre, red_inner, arc_outer, scale_angle(red_from), scale_angle(red_to), bar_red);

    const Font numerals = numeral_font();
    for (int k = 0; k <= scale_top; ++k) {
        tick(cr, centre, scale_angle(k), major_tick_inner, tick_outer, 3.2, mark_white);
        char label[4];
        std::snprintf(label, sizeof label, "%d", k);
        text_at_radius(cr, numerals, 25, centre, scale_angle(k), numeral_radius, label, mark_white);
        if (k < scale_top) {
            tick(cr, centre, scale_angle(k + 0.5), minor_tick_inner, tick_outer, 2.2, mark_white);
        }
    }

    // The unit, in the upper half that the needle never sweeps between 0 and 100 %.
    text_lines_centred(cr, label_font(), 15, {centre.x, centre.y - 44}, "HP\nX 1000", mark_white, 1.3);
}

void draw_needle(cairo_t* cr, const BitmapEntry& needle_bitmap)
{
    // A straight white shaft that tapers to a fine tip over its last third,
    // a dark tail and a dark hub over the pivot.
    const Point at = pixel_centre(needle_ofs);
    const double tip = needle_bitmap.width - needle_ofs.x - 0.5;  // to the bitmap's right edge
    const double taper = tip * 0.66;
    pointer(cr, at, 0.0, -(needle_ofs.x - 1.0), 0.0, 3.5, 3.0, hub_dark);
    pointer(cr, at, 0.0, 0.0, taper, 2.6, 2.1, mark_white);
    pointer(cr, at, 0.0, taper, tip, 2.1, 0.7, mark_white);
    hub(cr, at, 7.5, hub_dark);
}

