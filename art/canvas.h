// A transparent ARGB32 drawing surface, colours and points for the art programs.
#pragma once

#include <cairo.h>

namespace art {

// Colour channels 0..1, as Cairo takes them.
struct Rgb {
    double r;
    double g;
    double b;
};

constexpr Rgb rgb255(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }
// Mix a and b: t = 0 gives a, t = 1 gives b.
Rgb mix(Rgb a, Rgb b, double t);
// Lighter (amount > 0, towards white) or darker (amount < 0, towards black).
Rgb shade(Rgb c, double amount);

constexpr Rgb white = {1.0, 1.0, 1.0};
constexpr Rgb black = {0.0, 0.0, 0.0};

// Cairo coordinates: x right, y down, pixel (i,j) covers [i,i+1) x [j,j+1).
struct Point {
    double x;
    double y;
};

struct Canvas {
    cairo_surface_t* surface;
    cairo_t* cr;
    int width;
    int height;
};

// Fully transparent; grey antialiasing for shapes and text. Never paint black
// first: whatever stays transparent becomes the see-through black of the bitmap.
Canvas canvas_create(int width, int height);
void canvas_destroy(Canvas& canvas);
// Preview of what was drawn, alpha kept.
void canvas_write_png(const Canvas& canvas, const char* path);

void set_colour(cairo_t* cr, Rgb c, double alpha = 1.0);

// Print "art: <message>" on one line to stderr and exit 1.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace art
