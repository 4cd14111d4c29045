// Fonts that really resolve, and text placed by its visual centre.
#pragma once

#include <initializer_list>

#include "canvas.h"

namespace art {

struct Font {
    cairo_font_face_t* face;  // owned by the toolkit, lives until exit
    const char* family;       // the family that resolved
};

// The font of that family, bold or regular. Fails (exit 1) when fontconfig
// would substitute another family: Cairo's own font selection does so silently.
Font font(const char* family, bool bold);
// Whether font(family, bold) would succeed.
bool font_available(const char* family, bool bold);
// The first of the families that resolves; fails if none does.
Font first_font(std::initializer_list<const char*> families, bool bold);

// Dial numerals and short legends: DejaVu Sans Condensed Bold, else Liberation Sans Narrow Bold.
Font numeral_font();
// Wider legends and button lettering: DejaVu Sans Bold, else Liberation Sans Bold.
Font label_font();
// Digital readouts: DejaVu Sans Mono, else Liberation Mono.
Font readout_font();

// size is Cairo's font size in pixels (the em); capitals come out ~0.73 of it.
void use_font(cairo_t* cr, Font font, double size);

// Ink width of the text.
double text_width(cairo_t* cr, Font font, double size, const char* text);

// Text centred on `at`: horizontally on its ink, vertically on the capital
// height, so "0" and "LB/HR" and "x 100" share one baseline when given one y.
// rotate turns the text about `at` (degrees, clockwise).
void text_centred(cairo_t* cr, Font font, double size, Point at, const char* text, Rgb colour, double rotate = 0);

// Centred on the point at `radius` along `angle` from centre; upright, or
// turned tangentially (its top facing away from the centre) when tangential.
void text_at_radius(cairo_t* cr, Font font, double size, Point centre, double angle, double radius,
                    const char* text, Rgb colour, bool tangential = false);

// Glyph by glyph along a circle, centred on mid_angle. With tops_out the text
// reads clockwise with its tops away from the centre (upper half of a dial);
// otherwise it reads counter-clockwise with its tops toward the centre (lower half).
void text_along_arc(cairo_t* cr, Font font, double size, Point centre, double radius, double mid_angle,
                    const char* text, Rgb colour, bool tops_out = true);

// Lines separated by '\n', each centred, the block centred on `at`;
// line_gap is the baseline distance in multiples of size.
void text_lines_centred(cairo_t* cr, Font font, double size, Point at, const char* text, Rgb colour,
                        double line_gap = 1.15);

}  // namespace art
