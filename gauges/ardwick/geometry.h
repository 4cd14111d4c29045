// Power gauge: the numbers that both the records and the art are made of.
#pragma once

#include "bitmap_list.h"  // the bitmaps, from bitmaps.list
#include "geometry_types.h"

namespace ardwick {

// The pivot is the dial's centre as drawn, three pixels up and left of the
// bitmap's centre.
constexpr PixelXY pivot = {148, 148};
constexpr PixelXY needle_ofs = {12, 12};

constexpr unsigned power_token = 643;  // shaft power, percent

// 0 % on the 0 mark at 3 o'clock; 100 % 169.3 degrees clockwise, 3.76 on the scale.
constexpr CalibrationPoint calibration[] = {
    {259, 148, 0.0},
    {26, 171, 100.0},
};

// Scale: clockwise from 3 o'clock (screen angles, y down), thousands of horsepower.
constexpr double degrees_per_thousand = 45.0;
constexpr int scale_top = 5;
constexpr double yellow_from = 3.5;
constexpr double yellow_to = 4.0;
constexpr double red_from = 4.0;
constexpr double red_to = 4.15;

// Radii from the pivot, in pixels. The needle's tip (141 - 12 = 129 from the
// pivot) ends at the face's edge.
constexpr double face_radius = 130.0;
constexpr double bezel_outer = 142.0;
constexpr double major_tick_inner = 104.0;
constexpr double minor_tick_inner = 114.0;
constexpr double tick_outer = 126.0;
constexpr double yellow_inner = 119.0;
constexpr double red_inner = 108.0;
constexpr double arc_outer = 127.5;
constexpr double numeral_radius = 87.0;

}  // namespace ardwick
