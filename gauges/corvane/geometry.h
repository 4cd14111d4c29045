// Fuel flow gauge: the numbers that both the records and the art are made of.
#pragma once

#include "bitmap_list.h"  // the bitmaps, from bitmaps.list
#include "geometry_types.h"

namespace corvane {

constexpr PixelXY pivot = {127, 127};
constexpr PixelXY needle_ofs = {0, 5};
constexpr PixelXY aux_point = {191, 16};

constexpr double flow_cap = 1810.0;

constexpr CalibrationPoint calibration[] = {
    {40, 185, 0.0},
    {25, 147, 200.0},
    {38, 71, 300.0},
    {159, 26, 450.0},
    {213, 184, 1800.0},
};

// The face's nine marks 0..8 are evenly spaced from the 0 entry's direction to
// the 1800 entry's direction, clockwise over the top.
constexpr int scale_marks = 9;

// The needle bitmap is black up to these columns (outer rows, middle row).
constexpr int needle_black_outer = 27;
constexpr int needle_black_middle = 30;

// The instrument's rings, in pixels from the pivot. The visible needle starts
// just outside the hub, the tip reaches into the marks.
constexpr double bezel_outer_radius = 126.0;
constexpr double bezel_inner_radius = 110.0;
constexpr double hub_radius = 25.0;
constexpr double stem_half_width = 6.0;

}  // namespace corvane
