// Draws the autopilot panel's bitmaps: the face with the annunciator window
// and the twelve push buttons, and each lamp dark and lit.
#include <cstdio>

#include "canvas.h"
#include "controls.h"
#include "dial.h"
#include "geometry.h"
#include "program.h"
#include "text.h"

using namespace elsmere;

namespace {

const art::Rgb frame_grey = art::rgb255(196, 198, 196);
const art::Rgb window_dark = art::rgb255(30, 31, 33);
const art::Rgb button_grey = art::rgb255(214, 214, 208);
const art::Rgb socket_dark = art::rgb255(46, 46, 48);
const art::Rgb legend_grey = art::rgb255(170, 172, 170);
const art::Rgb amber = art::rgb255(255, 128, 0);

// Lamp legends: as large as fits both ways, the same size for every one-line lamp.
constexpr double lamp_text_size = 11.5;
constexpr double trim_text_size = 10.0;
constexpr double button_text_size = 9.0;

double fitting_size(cairo_t* cr, art::Font font, double size, const char* text, double width)
{
    while (size > 6.0 && art::text_width(cr, font, size, text) > width) {
        size -= 0.25;
    }
    return size;
}

}  // namespace

void draw_face(cairo_t* cr, const BitmapEntry&)
{

    // Annunciator: a light-grey frame with screws, the dark window sunk into it.
    const art::Box frame = {1, 1, double(window.x + window.width + 5), double(background.height - 2)};
    art::raised_block(cr, frame, 4, 1.2, frame_grey);
    for (art::Point screw : {art::Point{4, 3.5}, {frame.x + frame.w - 3, 3.5}, {4, frame.y + frame.h - 2.5},
                             {frame.x + frame.w - 3, frame.y + frame.h - 2.5}}) {
        art::screw_head(cr, screw, 1.6, 45, art::shade(frame_grey, -0.2));
    }
    art::recessed_window(cr, {double(window.x), double(window.y), double(window.width), double(window.height)}, 1.5,
                         1.2, window_dark, frame_grey);

    // Push buttons, each in a dark socket, on the black (see-through) panel.
    const art::Font lettering = art::numeral_font();
    for (const ButtonFace& face : button_faces) {
        const PixelRect square = face_square(face);
        art::rounded_box(cr, square.x - 1.5, square.y - 1.5, square.width + 3, square.height + 3, 3, socket_dark);
        const double size = fitting_size(cr, lettering, button_text_size, face.label, square.width - 7);
        art::push_button(cr, {double(square.x), double(square.y), double(square.width), double(square.height)},
                         face.label, lettering, size, button_grey, art::black);
    }

    // The panel's legend, centred under the button rows.
    const double buttons_left = button_column_x[0] - button_face_size / 2.0;
    const double buttons_right = button_column_x[5] + button_face_size / 2.0;
    art::text_centred(cr, art::label_font(), 10, {(buttons_left + buttons_right) / 2, 134}, "AUTOPILOT", legend_grey);
}

// Dark: nothing drawn, all see-through, so the window shows. Lit: the legend.
void draw_lamp(cairo_t* cr, const BitmapEntry& bitmap)
{
    for (const Lamp& lamp : lamps) {
        if (bitmap.id != lamp.lit.id) {
            continue;
        }
        const art::Font font = art::numeral_font();
        char legend[16];
        double size;
        if (lamp.lines[1]) {
            std::snprintf(legend, sizeof legend, "%s\n%s", lamp.lines[0], lamp.lines[1]);
            size = fitting_size(cr, font, trim_text_size, lamp.lines[0], bitmap.width - 4);
        } else {
            std::snprintf(legend, sizeof legend, "%s", lamp.lines[0]);
            size = fitting_size(cr, font, lamp_text_size, lamp.lines[0], bitmap.width - 4);
        }
        // one pixel of black all round keeps the legend clear of the next lamp
        art::lamp_text(cr, {1, 1, double(bitmap.width - 2), double(bitmap.height - 2)}, legend, font, size, amber);
    }
}
