/*
 * Turns a raw 8-bit palette bitmap into top-down opaque pixels in two steps. The header check
 * establishes that palette and rows lie inside the resource and records their offsets; the parse
 * then reads through those offsets, testing only each pixel's palette index. Either step fails by
 * returning false with a message.
 */
#include "drawing/bitmaps.h"

#include <windows.h>

#include <cstring>

#include "base/printed.h"

enum : size_t { max_side = 4096 };

bool check_bitmap_header(const uint8_t* data, size_t size, BitmapShape& shape, std::string& error)
{
    BITMAPINFOHEADER info;
    if (size < sizeof info) {
        error = "shorter than a bitmap header (" + std::to_string(size) + " bytes)";
        return false;
    }
    // Copied rather than cast, since the resource bytes need not be aligned for the struct.
    std::memcpy(&info, data, sizeof info);
    // A header longer than this struct is accepted; the palette is then taken to start after
    // biSize bytes, not after the struct.
    if (info.biSize < sizeof info || info.biSize > size) {
        error = "bad bitmap header size " + std::to_string(info.biSize);
        return false;
    }
    if (info.biBitCount != 8) {
        error = "not an 8-bit palette bitmap (" + std::to_string(info.biBitCount) + " bits per pixel)";
        return false;
    }
    if (info.biCompression != BI_RGB) {
        error = "compressed bitmap (compression " + std::to_string(info.biCompression) + ")";
        return false;
    }
    // In 64 bits: the height's magnitude must not overflow (-0x80000000 has none in 32).
    const int64_t width = info.biWidth;
    const int64_t height = info.biHeight < 0 ? -int64_t{info.biHeight} : int64_t{info.biHeight};
    if (info.biPlanes != 1 || width <= 0 || width > int64_t{max_side} || height == 0 ||
        height > int64_t{max_side}) {
        error = "bad bitmap size " + std::to_string(info.biWidth) + " x " + std::to_string(info.biHeight);
        return false;
    }
    // Zero means the full palette of 256 entries.
    const uint64_t colours = info.biClrUsed ? info.biClrUsed : 256;
    if (colours > 256) {
        error = "palette of " + std::to_string(colours) + " colours";
        return false;
    }
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives a stride of 8.
    const uint64_t stride = (static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
    // A 40-byte header with 256 four-byte entries puts the rows at 1064. The sums stay in 64 bits
    // so that a large biSize cannot wrap past the size test.
    const uint64_t rows_at = uint64_t{info.biSize} + colours * 4;
    if (rows_at + stride * static_cast<uint64_t>(height) > size) {
        error = "truncated: " + std::to_string(size) + " bytes for " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels";
        return false;
    }
    shape.width = static_cast<int>(width);
    shape.height = static_cast<int>(height);
    shape.bottom_up = info.biHeight > 0;
    shape.colours = static_cast<size_t>(colours);
    shape.palette_at = info.biSize;
    shape.rows_at = static_cast<size_t>(rows_at);
    shape.stride = static_cast<size_t>(stride);
    return true;
}

bool parse_bitmap(const uint8_t* data, size_t size, Bitmap& out, std::string& error)
{
    BitmapShape shape;
    if (!check_bitmap_header(data, size, shape, error)) {
        return false;
    }
    const size_t colours = shape.colours;
    uint32_t palette[256];
    for (size_t i = 0; i < colours; ++i) {
        const uint8_t* q = data + shape.palette_at + 4 * i;
        // Entries are stored blue, green, red and an unused byte, which is ignored; alpha is
        // forced to 255.
        palette[i] = 0xFF000000u | (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
    }
    const int width = shape.width;
    const int height = shape.height;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // Bottom-up bitmaps store the last row first: with height 3, output row 0 reads stored row
        // 2.
        const uint8_t* row = data + shape.rows_at + shape.stride * (shape.bottom_up ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            // Entries from `colours` on were never filled in. On failure `out` already has its
            // size and some pixels, so its contents must not be used.
            if (row[x] >= colours) {
                error = "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") uses colour " +
                        std::to_string(row[x]) + " of a " + std::to_string(colours) + "-colour palette";
                return false;
            }
            out.pixels[static_cast<size_t>(y) * width + x] = palette[row[x]];
        }
    }
    return true;
}
