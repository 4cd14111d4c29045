// The compositor's drawing surface and its primitives: plain and keyed blits,
// needles turned about a pivot with bilinear sampling, and scaling.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmaps.h"

// Pixels as in Bitmap: 0xAARRGGBB, top-down.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Canvas() = default;
    Canvas(int w, int h, uint32_t fill = 0xFF000000u) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Copies the bitmap with its top-left corner at (x, y); with
// black_transparent, pure black pixels leave the canvas as it was.
void blit(Canvas& dst, const Bitmap& src, int x, int y, bool black_transparent);

// Copies raw pixels (w x h, 0x00RRGGBB or 0xAARRGGBB) opaquely to (x, y).
void blit_pixels(Canvas& dst, const uint32_t* src, int w, int h, int x, int y);

// Draws the bitmap turned by `degrees` (clockwise on screen, y down) about
// its point (ofs_x, ofs_y), which lands on the canvas point (pivot_x,
// pivot_y). Points are continuous coordinates: pixel (i, j) covers
// [i, i+1) x [j, j+1). Bilinear sampling; transparent pixels and the
// outside of the bitmap have no coverage, so edges are smooth.
void draw_rotated(Canvas& dst, const Bitmap& src, double pivot_x, double pivot_y, double ofs_x, double ofs_y,
                  double degrees, bool black_transparent);

// Draws src scaled by `scale` with its top-left corner at (x, y), bilinear.
void draw_scaled(Canvas& dst, const Canvas& src, int x, int y, double scale);

// RGBA bytes for image writers.
std::vector<uint8_t> rgba_bytes(const Canvas& canvas);
