// The compositor's drawing surface and its primitives: plain and keyed blits,
// and needles turned (and scaled) about a pivot with bilinear sampling.
#pragma once

#include <cstdint>
#include <vector>

#include "drawing/bitmaps.h"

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

// Pixels [x0, x1) x [y0, y1).
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int64_t area() const { return empty() ? 0 : int64_t(x1 - x0) * (y1 - y0); }
    void add(const Box& b);
    Box clipped(int w, int h) const;
    Box meet(const Box& b) const;  // the common pixels
    Box moved(int dx, int dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    bool operator==(const Box&) const = default;
};

// Copies the bitmap with its top-left corner at (x, y); with
// black_transparent, pure black pixels leave the canvas as it was.
void blit(Canvas& dst, const Bitmap& src, int x, int y, bool black_transparent);

// Copies raw pixels (w x h, 0x00RRGGBB or 0xAARRGGBB) opaquely to (x, y).
void blit_pixels(Canvas& dst, const uint32_t* src, int w, int h, int x, int y);

// A needle's bitmap made ready for turning: texels 0xAARRGGBB with alpha 255
// or, for black when it is transparent, all 0 (so premultiplied), inside a
// border of transparent texels one wide, so a bilinear fetch needs no bounds
// checks; the box of the bitmap's opaque pixels; and bands across it, side
// by side, that hold every sample point whose four texels meet an opaque
// one. A needle is mostly empty: a hub and a thin shaft get a band each, and
// turning visits only the samples in them.
struct NeedleTexture {
    bool made = false;
    bool black_transparent = false;
    int width = 0, height = 0;  // the bitmap's
    Box opaque;                 // bitmap pixels
    std::vector<Box> bands;     // the floors of sample points, in texels
    std::vector<uint32_t> texels;  // (width + 2) x (height + 2)
};

// Makes `texture` from `src` unless it was made with this transparency.
void prepare_needle(NeedleTexture& texture, const Bitmap& src, bool black_transparent);

// Draws the needle turned by `degrees` (clockwise on screen, y down) about
// its bitmap's point (ofs_x, ofs_y), which lands on the canvas point
// (pivot_x, pivot_y). Points are continuous coordinates: pixel (i, j) covers
// [i, i+1) x [j, j+1). Bilinear sampling; transparent pixels and the
// outside of the bitmap have no coverage, so edges are smooth. A pixel's
// result depends on where it lies from the pivot, not on the canvas: a
// part of a picture drawn on its own matches the whole. An angle that is
// not finite draws nothing. `scale` canvas pixels per bitmap pixel: the
// needle is turned and scaled in one sampling. Only pixels inside `clip`
// (and the canvas) change.
void draw_rotated(Canvas& dst, const NeedleTexture& src, double pivot_x, double pivot_y, double ofs_x, double ofs_y,
                  double degrees, double scale = 1.0, const Box* clip = nullptr);

// The canvas pixels draw_rotated can change (unclipped): for the needle, and
// for a bitmap whose opaque pixels fill `opaque`.
Box rotated_bounds(const NeedleTexture& src, double pivot_x, double pivot_y, double ofs_x, double ofs_y,
                   double degrees, double scale = 1.0);
Box rotated_bounds(const Box& opaque, double pivot_x, double pivot_y, double ofs_x, double ofs_y, double degrees,
                   double scale = 1.0);

// RGBA bytes for image writers.
std::vector<uint8_t> rgba_bytes(const Canvas& canvas);
