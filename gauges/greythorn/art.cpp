// Draws the flaps indicator's face, dial image and needle.
#include "canvas.h"
#include "dial.h"
#include "geometry.h"
#include "program.h"
#include "text.h"

using namespace art;
using namespace greythorn;

namespace {

const Rgb square_black = rgb255(22, 22, 24);
const Rgb bezel_dark = rgb255(52, 52, 56);
const Rgb screw_grey = rgb255(118, 118, 122);
const Rgb hub_dark = rgb255(62, 62, 66);
const Rgb needle_white = rgb255(246, 246, 242);

// The bare face is the unlit instrument; the dial image laid over it is the
// same face lit, so the two states read differently at a glance.
struct Lighting {
    Rgb face;
    Rgb marks;
};
const Lighting unlit = {rgb255(52, 54, 57), rgb255(196, 196, 192)};
const Lighting lit = {rgb255(66, 68, 72), rgb255(250, 250, 246)};

constexpr double tick_inner = 104;
constexpr double tick_outer = 128;
constexpr double tick_width = 4;
constexpr double label_radius = 88;
constexpr double label_offset = 14;  // degrees
constexpr double bezel_outer = 148;

const char* const mark_labels[] = {"RET", "2\u00B0", "10\u00B0", "25\u00B0", "DOWN\n40\u00B0"};
static_assert(sizeof(mark_labels) / sizeof(mark_labels[0]) == sizeof(calibration) / sizeof(calibration[0]));

// The face circle with its marks about `centre`. The ticks run along the
// direction of each calibration pixel from the pivot and cross that pixel.
void draw_face(cairo_t* cr, Point centre, Lighting light, uint32_t seed)
{
    textured_disc(cr, centre, face_radius, light.face, 0.05, seed);

    const double first = direction(pivot, calibration[0]);
    const double last = direction(pivot, calibration[4]);
    arc_line(cr, centre, tick_outer - 1, first, last, 2, light.marks);

    const Font numerals = numeral_font();
    for (size_t i = 0; i < sizeof(calibration) / sizeof(calibration[0]); ++i) {
        const double angle = direction(pivot, calibration[i]);
        tick(cr, centre, angle, tick_inner, tick_outer, tick_width, light.marks);
        // Beside the tick, so a needle resting on a mark leaves its label readable;
        // the last label goes outside the sweep.
        const double beside = i == 4 ? label_offset : -label_offset;
        const Point at = polar(centre, angle + beside, label_radius);
        text_lines_centred(cr, numerals, i == 4 ? 17 : 20, at, mark_labels[i], light.marks, 1.2);
    }
    // Left of centre, clear of RET and of the hub.
    text_centred(cr, label_font(), 21, {centre.x - 22, centre.y - 50}, "FLAP", light.marks);
}

}  // namespace

void draw_whole_instrument(cairo_t* cr, const BitmapEntry&)
{
    const Point centre = pixel_centre(pivot);

    textured_box(cr, 0, 0, face.width, face.height, square_black, 0.05, 0x1000);
    const double inset = 15.5;
    const Point screws[] = {{inset, inset},
                            {face.width - inset, inset},
                            {inset, face.height - inset},
                            {face.width - inset, face.height - inset}};
    const double slots[] = {35, 120, 75, 160};
    for (int i = 0; i < 4; ++i) {
        screw_head(cr, screws[i], 9, slots[i], screw_grey);
    }

    bezel(cr, centre, face_radius, bezel_outer, bezel_dark);
    draw_face(cr, centre, unlit, 0x1001);
}

// Everything outside the face circle stays transparent, so placed at
// dial_position it covers exactly the face of the whole instrument.
void draw_dial(cairo_t* cr, const BitmapEntry&)
{
    const PixelXY centre_pixel = {pivot.x - dial_position.x, pivot.y - dial_position.y};
    draw_face(cr, pixel_centre(centre_pixel), lit, 0x1201);
}

void draw_needle(cairo_t* cr, const BitmapEntry& bitmap)
{
    const NeedleShape shape = {
        .tip = bitmap.width - (needle_ofs.x + 0.5),  // to the bitmap's right edge
        .start = 0,
        .base_half = 1.5,
        .tip_half = 1.5,
        .tail = 0,
        .tail_half = 0,
        .hub_radius = 10.5,
        .colour = needle_white,
        .tail_colour = hub_dark,
    };
    art::needle(cr, pixel_centre(needle_ofs), 0.0, shape);
}

