// A bitmap made ready, once, to be drawn at a scale: resampled bilinearly
// into premultiplied pixels with coverage, cut row by row into runs that
// are wholly opaque (copied) and runs at edges (mixed); transparent pixels
// are in no run. Drawing it is then a copy or a blend per pixel, at any
// scale the same work as at 1:1.
#pragma once

#include <cstdint>
#include <vector>

#include "drawing/bitmaps.h"
#include "drawing/canvas.h"

struct ScaledImage {
    struct Run {
        int x0, x1;   // pixels of the box's row, relative to box.x0
        bool opaque;  // every pixel's alpha 255
    };
    Box box;                       // canvas pixels it covers, relative to the drawing's origin
    std::vector<uint32_t> pixels;  // box-sized, premultiplied 0xAARRGGBB
    std::vector<Run> runs;
    std::vector<int> row_runs;     // runs of row j: [row_runs[j], row_runs[j + 1])
};

// The pixels of `src`, placed at (x, y) in bitmap pixels, at `scale` canvas
// pixels per bitmap pixel. The box is [round(x*scale), round((x+w)*scale))
// and the same down; a pixel's centre is turned back into the bitmap and its
// four nearest texels mixed, the edges held (clamped). Pure black has no
// coverage when black_transparent. At scale 1 it is the bitmap itself.
ScaledImage scale_image(const Bitmap& src, bool black_transparent, int x, int y, double scale);

// Composites the image over the canvas with its box moved by (ox, oy),
// touching only pixels inside `clip` and the canvas.
void draw_image(Canvas& dst, const ScaledImage& image, int ox, int oy, const Box& clip);

// The box [round(x*scale), round((x+w)*scale)) x [...]: where a rectangle of
// bitmap pixels lands.
Box scaled_box(int x, int y, int w, int h, double scale);
