// Bitmaps from a module's resources. The resource is a raw device-
// independent bitmap (BITMAPINFOHEADER, palette, rows; the file header is
// gone): parsed here so that anything but a sane 8-bit palette bitmap is a
// clear error instead of a conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Pixels are 0xAARRGGBB (bytes B,G,R,A in memory), top-down rows; alpha is
// always 255. Pure black is (pixel & 0xFFFFFF) == 0.
struct Bitmap {
    uint32_t id = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline bool is_black(uint32_t pixel)
{
    return (pixel & 0xFFFFFF) == 0;
}

// Where the parts of a checked bitmap resource lie, in bytes from its start.
struct BitmapShape {
    int width = 0, height = 0;
    bool bottom_up = true;
    size_t colours = 0;
    size_t palette_at = 0, rows_at = 0, stride = 0;
};

// Checks a raw bitmap resource's header against its size: an 8-bit
// uncompressed palette bitmap whose palette and rows lie within it. False
// with `error` set (no module name).
bool check_bitmap_header(const uint8_t* data, size_t size, BitmapShape& shape, std::string& error);

// Parses a raw bitmap resource; false with `error` set (no module name).
bool parse_bitmap(const uint8_t* data, size_t size, Bitmap& out, std::string& error);
