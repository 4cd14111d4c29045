// Panel controls: rotary knobs, push buttons, display windows, lamp legends.
#pragma once

#include "canvas.h"
#include "text.h"

namespace art {

struct Box {
    double x;
    double y;
    double w;
    double h;
};

constexpr Point box_centre(Box b) { return {b.x + b.w / 2, b.y + b.h / 2}; }

// A block standing out of the panel: lit top and left edges, shadowed bottom
// and right, bevel pixels wide.
void raised_block(cairo_t* cr, Box box, double corner, double bevel, Rgb face);
// A window sunk into the panel (display windows, switch slots): shadowed top
// and left inner edges, a lit lower-right rim, `inside` filling the rest.
void recessed_window(cairo_t* cr, Box box, double corner, double rim, Rgb inside, Rgb panel);

// A square push button with its legend ('\n' splits lines) centred on it.
void push_button(cairo_t* cr, Box box, const char* legend, Font font, double size, Rgb face, Rgb lettering);

// A knurled rotary knob seen from the front with a white index line pointing along pointer_angle.
void knob(cairo_t* cr, Point centre, double radius, double pointer_angle, Rgb base);

// A lamp's lit legend: lines centred in the box, clipped to it, in exactly
// `colour` (edges keep the colour; the quantiser only drops thin coverage).
void lamp_text(cairo_t* cr, Box box, const char* legend, Font font, double size, Rgb colour);

}  // namespace art
