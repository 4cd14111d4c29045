// The numbers a gauge's records and its art share. Plain values only: this
// header is also read by the native art program, where pointers are 64-bit.
#pragma once

#include <stdint.h>

// One entry of a gauge's bitmap list: a bitmap resource's id and its size in pixels.
struct BitmapEntry {
    uint32_t id;
    int width;
    int height;
};

struct PixelXY {
    int x;
    int y;
};

// An area in background pixels: top-left corner and size.
struct PixelRect {
    int x;
    int y;
    int width;
    int height;
};

// A calibration entry: the background pixel the needle points at for value.
struct CalibrationPoint {
    int x;
    int y;
    double value;
};
