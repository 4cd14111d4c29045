// Draws the NAV/GPS selector's plate and its switch, lever down and up.
#include <algorithm>

#include "canvas.h"
#include "controls.h"
#include "dial.h"
#include "geometry.h"
#include "program.h"
#include "text.h"

using namespace art;
using namespace hasketon;

namespace {

const Rgb plate_blue = rgb255(88, 100, 118);
const Rgb lettering = rgb255(236, 238, 240);
const Rgb frame_grey = rgb255(196, 198, 202);
const Rgb slot_dark = rgb255(28, 28, 32);
const Rgb lever_light = rgb255(226, 226, 230);

// Capitals that fill the label's box: as tall as it allows, narrowed to its width.
void label(cairo_t* cr, PixelRect box, const char* text)
{
    const Font font = label_font();
    double size = box.height / 0.73;
    size = std::min(size, size * box.width / text_width(cr, font, size, text));
    text_centred(cr, font, size, {box.x + box.width / 2.0, box.y + box.height / 2.0}, text, lettering);
}

}  // namespace

void draw_plate(cairo_t* cr, const BitmapEntry&)
{
    // Even, with only a faint grain so it does not read as flat fill.
    textured_box(cr, 0, 0, plate.width, plate.height, plate_blue, 0.02, 0x1000);
    label(cr, nav_label, "NAV");
    label(cr, gps_label, "GPS");
}

// A light frame round a dark vertical slot; the lever block stands near the
// top (NAV, switch_up) or the bottom (GPS, switch_down) of the slot.
void draw_switch(cairo_t* cr, const BitmapEntry& bitmap)
{
    const bool lever_up = bitmap.id == switch_up.id;
    const double w = bitmap.width;
    const double h = bitmap.height;
    raised_block(cr, {0, 0, w, h}, 3, 2, frame_grey);
    recessed_window(cr, {8, 7, w - 16, h - 14}, 2, 1, slot_dark, frame_grey);
    const double lever_h = 15;
    const double lever_y = lever_up ? 5 : h - 5 - lever_h;
    raised_block(cr, {4, lever_y, w - 8, lever_h}, 2, 2, lever_light);
}

