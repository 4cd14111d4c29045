// Draws the NAV/GPS selector's plate and its switch, lever down and up:
// art_hasketon OUTDIR.
#include <algorithm>

#include "canvas.h"
#include "controls.h"
#include "dial.h"
#include "geometry.h"
#include "palette_bmp.h"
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

void draw_plate(const char* outdir)
{
    Canvas canvas = canvas_create(plate.width, plate.height);
    cairo_t* cr = canvas.cr;
    // Even, with only a faint grain so it does not read as flat fill.
    textured_box(cr, 0, 0, plate.width, plate.height, plate_blue, 0.02, 0x1000);
    label(cr, nav_label, "NAV");
    label(cr, gps_label, "GPS");
    save_bitmap(canvas, outdir, "hasketon", plate);
    canvas_destroy(canvas);
}

// A light frame round a dark vertical slot; the lever block stands near the
// top (NAV) or the bottom (GPS) of the slot.
void draw_switch(const char* outdir, BitmapSpec bitmap, bool lever_up)
{
    Canvas canvas = canvas_create(bitmap.width, bitmap.height);
    cairo_t* cr = canvas.cr;
    const double w = bitmap.width;
    const double h = bitmap.height;
    raised_block(cr, {0, 0, w, h}, 3, 2, frame_grey);
    recessed_window(cr, {8, 7, w - 16, h - 14}, 2, 1, slot_dark, frame_grey);
    const double lever_h = 15;
    const double lever_y = lever_up ? 5 : h - 5 - lever_h;
    raised_block(cr, {4, lever_y, w - 8, lever_h}, 2, 2, lever_light);
    save_bitmap(canvas, outdir, "hasketon", bitmap);
    canvas_destroy(canvas);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fail("usage: art_hasketon OUTDIR");
    }
    draw_plate(argv[1]);
    draw_switch(argv[1], switch_down, false);
    draw_switch(argv[1], switch_up, true);
    return 0;
}
