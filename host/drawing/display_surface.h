// A display surface as a window would use it: a GDI DIB section the size of
// the picture, into which only the changed boxes are copied.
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
