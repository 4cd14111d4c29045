// From a Cairo canvas to the 8-bit palette bitmaps the gauges embed.
//
// Index 0 is pure black and means "see-through": every pixel less than half
// covered becomes index 0. Covered pixels keep their un-premultiplied colour,
// so antialiased edges fade in the shape's own colour, not towards black. No
// opaque colour is allowed to equal black (anything darker than (8,8,8) is
// lifted), and at most 255 opaque colours remain (median cut, nearest match).
#pragma once

#include <cstdint>
#include <vector>

#include "canvas.h"
#include "geometry_types.h"

namespace art {

struct Rgb8 {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

constexpr int palette_size = 256;
constexpr uint8_t lift_floor = 8;

struct IndexedImage {
    int width;
    int height;
    Rgb8 palette[palette_size];  // [0] is (0,0,0); unused entries are (0,0,0) too
    int colours_used;            // entries in use, index 0 included
    std::vector<uint8_t> pixels;  // row-major, top row first
};

// pixels: Cairo ARGB32 words (premultiplied, native endian), stride in bytes.
IndexedImage quantise(const uint32_t* pixels, int width, int height, int stride);
IndexedImage quantise_canvas(const Canvas& canvas);

// The bytes of a .bmp file: 14-byte file header, BITMAPINFOHEADER, 256-entry
// palette (B,G,R,0), rows bottom-up, each padded to 4 bytes.
std::vector<uint8_t> bmp_file_bytes(const IndexedImage& image);
void write_bmp(const IndexedImage& image, const char* path);

// Quantise the canvas and write OUTDIR/<gauge>_<id in lowercase hex>.bmp; the
// canvas must have the bitmap's size. Fails (exit 1) on any mismatch or error.
void save_bitmap(const Canvas& canvas, const char* outdir, const char* gauge, BitmapEntry bitmap);

}  // namespace art
