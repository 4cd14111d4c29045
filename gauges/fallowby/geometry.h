// Airspeed indicator: the numbers that both the records and the art are made of.
#pragma once

#include "bitmap_list.h"  // the bitmaps, from bitmaps.list
#include "geometry_types.h"

namespace fallowby {

constexpr PixelXY pivot = {151, 151};
constexpr PixelXY needle_ofs = {33, 5};

// The needle stays on the dial; the digits show the value as it comes.
constexpr double needle_min = 0.0;
constexpr double needle_max = 330.0;

// Knots. Zero rests at 12 o'clock in the unmarked sector before 40.
constexpr CalibrationPoint calibration[] = {
    {151, 18, 0.0},    {211, 59, 40.0},   {247, 80, 60.0},   {267, 121, 80.0},
    {271, 174, 100.0}, {250, 224, 120.0}, {198, 264, 160.0}, {132, 274, 200.0},
    {79, 257, 230.0},  {44, 220, 260.0},  {26, 149, 300.0},  {75, 56, 330.0},
};
constexpr int calibration_points = sizeof(calibration) / sizeof(calibration[0]);

// The readout window, over the face's KNOTS legend.
constexpr PixelRect readout_box = {112, 188, 81, 40};
constexpr unsigned readout_chars = 3;

// Face marks, in knots, placed through the calibration.
constexpr int numerals[] = {40, 80, 120, 200, 260, 300, 330};
constexpr int major_ticks[] = {40, 60, 80, 100, 120, 140, 160, 180, 200, 230, 260, 280, 300, 310, 320, 330};
constexpr int minor_ticks[] = {50, 70, 90, 110, 130, 150, 170, 190, 210, 220, 240, 250, 270, 290};

// Range-arc overlay: knots and radii (pixels from the pivot).
struct RangeArc {
    double from_knots;
    double to_knots;
    double inner_radius;
    double outer_radius;
};
constexpr RangeArc white_arc = {69.0, 150.0, 123.0, 131.0};
constexpr RangeArc green_arc = {80.0, 246.0, 116.0, 125.0};
constexpr RangeArc yellow_arc = {246.0, 300.0, 117.0, 125.0};
// The red limit is a radial bar, not an arc.
constexpr double red_line_knots = 300.0;
constexpr double red_line_inner = 116.0;
constexpr double red_line_outer = 135.0;

// Needle bitmap: a dark-grey tail of two lobes; the second holds the pivot.
constexpr PixelXY needle_first_lobe = {15, 5};
constexpr double needle_first_lobe_radius = 3.5;
constexpr double needle_pivot_lobe_radius = 5.5;

}  // namespace fallowby
