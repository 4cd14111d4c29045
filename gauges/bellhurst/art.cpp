// Draws the DME indicator's face and its three knob pictures:
// art_bellhurst OUTDIR [--png].
#include <cmath>

#include "canvas.h"
#include "controls.h"
#include "dial.h"
#include "program.h"
#include "text.h"
#include "geometry.h"

using namespace art;
using namespace bellhurst;

namespace {

const Rgb bezel_grey = rgb255(58, 60, 64);
const Rgb panel_grey = rgb255(40, 41, 44);
const Rgb window_black = rgb255(9, 9, 10);
const Rgb lettering = rgb255(226, 228, 230);
const Rgb knob_black = rgb255(52, 52, 56);
const Rgb lamp_red = rgb255(200, 30, 24);
const Rgb screw_grey = rgb255(150, 152, 156);

Box box(PixelRect r)
{
    return {double(r.x), double(r.y), double(r.width), double(r.height)};
}

// Each pointer aims at the label of its position.
double pointing_at(PixelXY centre, PixelXY label)
{
    return direction(centre, label);
}

// The knob as both the face and its pictures draw it, centred on `centre`:
// a knurled skirt with a raised bar across it, the white index on the end
// that points at the selected position.
void selector_knob(cairo_t* cr, Point centre, double angle)
{
    knob(cr, centre, knob_radius, angle, knob_black);
    const double half_length = knob_radius * 0.9;
    const double half_width = 3.6;
    cairo_save(cr);
    cairo_translate(cr, centre.x, centre.y);
    cairo_rotate(cr, angle * M_PI / 180.0);
    // shadow of the bar on the skirt, towards the lower right whatever the turn
    cairo_save(cr);
    cairo_rotate(cr, -angle * M_PI / 180.0);
    cairo_translate(cr, 0.8, 1.2);
    cairo_rotate(cr, angle * M_PI / 180.0);
    rounded_box(cr, -half_length, -half_width, 2 * half_length, 2 * half_width, half_width, black);
    cairo_restore(cr);
    rounded_box_path(cr, -half_length, -half_width, 2 * half_length, 2 * half_width, half_width);
    cairo_restore(cr);
    // lit from the upper left in every position, like the skirt
    cairo_pattern_t* p = cairo_pattern_create_linear(centre.x - half_width, centre.y - half_width,
                                                     centre.x + half_width, centre.y + half_width);
    const Rgb lit = shade(knob_black, 0.5);
    const Rgb dim = shade(knob_black, -0.3);
    cairo_pattern_add_color_stop_rgb(p, 0, lit.r, lit.g, lit.b);
    cairo_pattern_add_color_stop_rgb(p, 0.5, knob_black.r, knob_black.g, knob_black.b);
    cairo_pattern_add_color_stop_rgb(p, 1, dim.r, dim.g, dim.b);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    tick(cr, centre, angle, 2.0, half_length - 0.8, 1.6, white);
}

// A soft shadow below and right of a knob, on the face only: the knob
// pictures stay see-through outside the knob so the shadow shows round them.
void knob_shadow(cairo_t* cr, Point centre)
{
    cairo_pattern_t* p = cairo_pattern_create_radial(centre.x + 1.5, centre.y + 2, knob_radius - 1, centre.x + 1.5,
                                                     centre.y + 2, knob_radius + 3);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.6);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, centre.x + 1.5, centre.y + 2, knob_radius + 3, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void label(cairo_t* cr, PixelXY at, const char* text, double size = 8.5)
{
    text_centred(cr, numeral_font(), size, pixel_centre(at), text, lettering);
}

}  // namespace

void draw_face(cairo_t* cr, const BitmapEntry&)
{
    // Bezel plate with rounded corners; the corners stay see-through.
    raised_block(cr, {0, 0, double(face.width), double(face.height)}, 12, 3, bezel_grey);
    cairo_save(cr);
    rounded_box_path(cr, 4, 4, face.width - 8, face.height - 8, 9);
    cairo_clip(cr);
    textured_box(cr, 4, 4, face.width - 8, face.height - 8, bezel_grey, 0.05, 0xD3E1);
    cairo_restore(cr);
    for (PixelXY s : screws) {
        screw_head(cr, pixel_centre(s), 6, 35, screw_grey);
    }

    // Recessed centre panel with the two display windows and their legend.
    recessed_window(cr, {44, 32, 124, 112}, 5, 2, panel_grey, bezel_grey);
    recessed_window(cr, box(upper_window), 3, 2, window_black, panel_grey);
    recessed_window(cr, box(lower_window), 3, 2, window_black, panel_grey);
    text_centred(cr, label_font(), 10, pixel_centre(dme_miles_label), "DME  MILES", lettering);

    // TEST lamp: a red lens in a bright ring.
    const Point lamp = pixel_centre(test_lamp);
    disc(cr, lamp, test_lamp_radius + 2, shade(screw_grey, -0.2));
    disc(cr, lamp, test_lamp_radius + 0.8, shade(bezel_grey, -0.6));
    cairo_pattern_t* lens = cairo_pattern_create_radial(lamp.x - 2, lamp.y - 2, 0.5, lamp.x, lamp.y, test_lamp_radius);
    cairo_pattern_add_color_stop_rgb(lens, 0, 1.0, 0.6, 0.55);
    cairo_pattern_add_color_stop_rgb(lens, 0.45, lamp_red.r, lamp_red.g, lamp_red.b);
    cairo_pattern_add_color_stop_rgb(lens, 1, 0.35, 0.04, 0.03);
    cairo_set_source(cr, lens);
    cairo_arc(cr, lamp.x, lamp.y, test_lamp_radius, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(lens);
    label(cr, test_label, "TEST", 8);

    // Mode switch, painted at MIN, its positions lettered at its left.
    const Point mode_centre = pixel_centre(mode_knob_centre);
    label(cr, kts_label, "KTS");
    label(cr, min_label, "MIN");
    label(cr, off_label, "OFF");
    for (PixelXY at : {kts_label, min_label, off_label}) {
        tick(cr, mode_centre, pointing_at(mode_knob_centre, at), knob_radius + 1.5, knob_radius + 4.5, 1.2,
             lettering);
    }
    knob_shadow(cr, mode_centre);
    selector_knob(cr, mode_centre, pointing_at(mode_knob_centre, min_label));

    // HOLD/NORM switch, painted at NORM.
    const Point hold_centre = pixel_centre(hold_knob_centre);
    label(cr, hold_label, "HOLD");
    label(cr, norm_label, "NORM");
    for (PixelXY at : {hold_label, norm_label}) {
        tick(cr, hold_centre, pointing_at(hold_knob_centre, at), knob_radius + 1.5, knob_radius + 4.5, 1.2,
             lettering);
    }
    knob_shadow(cr, hold_centre);
    selector_knob(cr, hold_centre, pointing_at(hold_knob_centre, norm_label));
}

// The knob pictures: the same knob on the same pivot, turned; see-through round it.
void draw_kts_knob(cairo_t* cr, const BitmapEntry&)
{
    selector_knob(cr, pixel_centre(knob_pivot), pointing_at(mode_knob_centre, kts_label));
}

void draw_off_knob(cairo_t* cr, const BitmapEntry&)
{
    selector_knob(cr, pixel_centre(knob_pivot), pointing_at(mode_knob_centre, off_label));
}

void draw_hold_knob(cairo_t* cr, const BitmapEntry&)
{
    selector_knob(cr, pixel_centre(knob_pivot), pointing_at(hold_knob_centre, hold_label));
}
