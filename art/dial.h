// Dial geometry and the shapes of round instruments.
//
// Angles are in degrees, measured as the needle records see them: screen
// coordinates with y down, 0 = pointing right (3 o'clock), 90 = pointing down
// (6 o'clock), increasing clockwise on the screen. Every sweep below runs
// clockwise from its first angle to its second.
#pragma once

#include <cstdint>
#include <span>

#include "canvas.h"
#include "geometry_types.h"

namespace art {

// ---------------------------------------------------------------- angles

// Centre of a pixel of the bitmap: the pivot (127,127) is drawn around (127.5,127.5).
constexpr Point pixel_centre(PixelXY p) { return {p.x + 0.5, p.y + 0.5}; }

// Direction from the pivot pixel to a pixel, as the needle sees it.
double direction(PixelXY pivot, PixelXY target);
double direction(PixelXY pivot, CalibrationPoint target);

double normalised(double angle);                     // into [0, 360)
double short_turn(double from, double to);           // signed, in (-180, 180]
double clockwise_turn(double from, double to);       // in [0, 360)
// Angle of a clock hand: clock_angle(3) = 0, clock_angle(12) = 270, clock_angle(10.5) = 225.
double clock_angle(double hours);

// Where the needle points for value: between the two table entries around it,
// the angle interpolated linearly in value from the entries' directions, the
// short way. Values beyond either end point at that end's entry. The table is
// in rising value order, as the records hold it.
double calibrated_angle(PixelXY pivot, std::span<const CalibrationPoint> table, double value);

// Evenly spaced marks: fraction t (0..1) of the clockwise sweep from..to.
double along_sweep(double from, double to, double t);

Point polar(Point centre, double angle, double radius);

// ---------------------------------------------------------------- flat shapes

void disc(cairo_t* cr, Point centre, double radius, Rgb colour);
void ring(cairo_t* cr, Point centre, double inner, double outer, Rgb colour);
// A radial mark from inner to outer radius, width pixels wide, square ends.
void tick(cairo_t* cr, Point centre, double angle, double inner, double outer, double width, Rgb colour);
// A stroked arc of the given width centred on radius.
void arc_line(cairo_t* cr, Point centre, double radius, double from, double to, double width, Rgb colour);
// A coloured band between two radii (the green/yellow ranges of a scale).
void band(cairo_t* cr, Point centre, double inner, double outer, double from, double to, Rgb colour);
// Rectangle with rounded corners (radius 0: square), filled.
void rounded_box(cairo_t* cr, double x, double y, double w, double h, double corner, Rgb colour);
void rounded_box_path(cairo_t* cr, double x, double y, double w, double h, double corner);

// ---------------------------------------------------------------- shaded parts

// A metal ring lit from the upper left: bright upper-left, dark lower-right,
// a thin highlight on the outer edge, a shadowed lip inside and a soft
// shadow cast on what lies just inside it (draw the dial first).
void bezel(cairo_t* cr, Point centre, double inner, double outer, Rgb base);
// A round screw head with a slot across it at slot_angle.
void screw_head(cairo_t* cr, Point centre, double radius, double slot_angle, Rgb base);
// A domed boss (needle hub, centre cap).
void hub(cairo_t* cr, Point centre, double radius, Rgb base);
// Fill the disc with a fine mottled texture around base: each channel varies
// by up to 2 * amount of its own value (0.08 is subtle, 0.25 strong), so dark
// surfaces stay dark. Same seed, same grain.
void textured_disc(cairo_t* cr, Point centre, double radius, Rgb base, double amount, uint32_t seed);
// The same texture over a rectangle (plates, panels).
void textured_box(cairo_t* cr, double x, double y, double w, double h, Rgb base, double amount, uint32_t seed);

// ---------------------------------------------------------------- needles

// A tapered pointer along `angle` from the pivot: from radius `from` (negative
// reaches behind the pivot) with half-width `from_half`, to radius `to` with
// half-width `to_half` (0: a sharp tip).
void pointer(cairo_t* cr, Point pivot, double angle, double from, double to, double from_half, double to_half,
             Rgb colour);

struct NeedleShape {
    double tip;          // distance pivot -> tip
    double start;        // where the pointer begins (0 at the pivot)
    double base_half;    // half-width where it begins
    double tip_half;     // half-width at the tip (0: sharp)
    double tail;         // length behind the pivot (0: no tail)
    double tail_half;    // half-width of the tail at its end
    double hub_radius;   // disc over the pivot (0: none)
    Rgb colour;
    Rgb tail_colour;     // tail and hub
};

// A needle with its tail and hub, drawn pointing along angle.
void needle(cairo_t* cr, Point pivot, double angle, const NeedleShape& shape);

// Make pixels see-through again (index 0): x0..x1-1, y0..y1-1, whole pixels.
void clear_pixels(cairo_t* cr, int x0, int y0, int x1, int y1);
// Make a disc see-through again (holes over hubs and the like).
void clear_disc(cairo_t* cr, Point centre, double radius);

}  // namespace art
