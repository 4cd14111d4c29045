#include "bitmaps.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "printed.h"

enum : size_t { max_side = 4096 };

bool parse_bitmap(const uint8_t* data, size_t size, Bitmap& out, std::string& error)
{
    BITMAPINFOHEADER info;
    if (size < sizeof info) {
        error = "shorter than a bitmap header (" + std::to_string(size) + " bytes)";
        return false;
    }
    std::memcpy(&info, data, sizeof info);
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
    if (info.biPlanes != 1 || info.biWidth <= 0 || info.biWidth > static_cast<LONG>(max_side) ||
        info.biHeight == 0 || std::labs(info.biHeight) > static_cast<long>(max_side)) {
        error = "bad bitmap size " + std::to_string(info.biWidth) + " x " + std::to_string(info.biHeight);
        return false;
    }
    size_t colours = info.biClrUsed ? info.biClrUsed : 256;
    if (colours > 256) {
        error = "palette of " + std::to_string(colours) + " colours";
        return false;
    }
    const int width = info.biWidth;
    const int height = static_cast<int>(std::labs(info.biHeight));
    const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
    const size_t palette_at = info.biSize;
    const size_t rows_at = palette_at + colours * 4;
    if (rows_at + stride * height > size) {
        error = "truncated: " + std::to_string(size) + " bytes for " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels";
        return false;
    }
    uint32_t palette[256];
    for (size_t i = 0; i < colours; ++i) {
        const uint8_t* q = data + palette_at + 4 * i;
        palette[i] = 0xFF000000u | (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
    }
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<size_t>(width) * height);
    const bool bottom_up = info.biHeight > 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + rows_at + stride * (bottom_up ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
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

bool load_bitmap_resource(void* module_handle, uint32_t id, Bitmap& out, std::string& error, bool* missing)
{
    if (missing) *missing = false;
    auto module = static_cast<HMODULE>(module_handle);
    if (id > 0xFFFF) {
        error = "bitmap " + hex(id) + ": not a resource number";
        return false;
    }
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));  // RT_BITMAP
    if (!found) {
        if (missing) *missing = true;
        error = "bitmap " + hex(id) + " not found in the module's resources";
        return false;
    }
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    DWORD size = SizeofResource(module, found);
    if (!data) {
        error = "bitmap " + hex(id) + " could not be loaded";
        return false;
    }
    std::string why;
    if (!parse_bitmap(static_cast<const uint8_t*>(data), size, out, why)) {
        error = "bitmap " + hex(id) + ": " + why;
        return false;
    }
    out.id = id;
    return true;
}
