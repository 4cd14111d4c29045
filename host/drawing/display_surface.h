// The display surface a window presents through: a GDI DIB section the
// size of the picture, into which only the changed boxes are copied, and
// from which the window's device context takes them.
#pragma once

#include <vector>

#include "drawing/canvas.h"

class DisplaySurface {
public:
    DisplaySurface(int width, int height);
    ~DisplaySurface();
    DisplaySurface(const DisplaySurface&) = delete;
    DisplaySurface& operator=(const DisplaySurface&) = delete;

    bool ok() const { return bits_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The memory device context holding the surface (an HDC), to blit from.
    void* dc() const { return dc_; }
    // Copies the boxes of `picture` (the surface's size) into the surface
    // and lets GDI finish, as before a window's blit.
    void present(const Canvas& picture, const std::vector<Box>& boxes);
    // The surface's pixel (x, y), as 0xAARRGGBB with alpha set.
    uint32_t at(int x, int y) const;

private:
    int width_, height_;
    void* dc_ = nullptr;
    void* bitmap_ = nullptr;
    void* old_ = nullptr;
    uint32_t* bits_ = nullptr;
};
