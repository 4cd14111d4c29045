/*
 * Keeps a 32-bit memory bitmap that GDI can blit from and the program can write to directly. The
 * constructor builds it, present copies changed boxes in, and the destructor takes it apart in
 * reverse. If construction fails the pointers stay null, and the other methods turn into no-ops.
 */
#include "drawing/display_surface.h"

#include <windows.h>

#include <cstring>

DisplaySurface::DisplaySurface(int width, int height) : width_(width), height_(height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as the canvas
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
        return;
    }
    // The bitmap first selected is kept because it must go back before ours can be deleted.
    old_ = SelectObject(dc, bitmap);
    dc_ = dc, bitmap_ = bitmap, bits_ = static_cast<uint32_t*>(bits);
}

DisplaySurface::~DisplaySurface()
{
    if (!dc_) return;
    SelectObject(static_cast<HDC>(dc_), static_cast<HGDIOBJ>(old_));
    DeleteObject(static_cast<HBITMAP>(bitmap_));
    DeleteDC(static_cast<HDC>(dc_));
}

void DisplaySurface::present(const Canvas& picture, const std::vector<Box>& boxes)
{
    // A picture of another size is ignored, since both buffers are indexed with the same row
    // width.
    if (!bits_ || picture.width != width_ || picture.height != height_) return;
    GdiFlush();  // GDI may not be drawing into it meanwhile
    for (const Box& b : boxes) {
        const Box box = b.clipped(width_, height_);
        if (box.empty()) continue;
        // Canvas pixels are bytes B,G,R,A: a DIB's B,G,R,x as they are.
        for (int j = box.y0; j < box.y1; ++j) {
            std::memcpy(bits_ + static_cast<size_t>(j) * width_ + box.x0, &picture.pixels[static_cast<size_t>(j) * width_ + box.x0],
                        static_cast<size_t>(box.x1 - box.x0) * 4);
        }
    }
}

uint32_t DisplaySurface::at(int x, int y) const
{
    // The caller keeps x and y in range; without a surface the result is 0, alpha included.
    return bits_ ? bits_[static_cast<size_t>(y) * width_ + x] | 0xFF000000u : 0;
}
