// Oil pressure and temperature gauge: the numbers that both the records and
// the art are made of.
#pragma once

#include "bitmap_list.h"  // the bitmaps, from bitmaps.list
#include "geometry_types.h"

namespace dunholt {

// Both pivots on the vertical centre line, at the ends of the grey oval.
constexpr PixelXY pressure_pivot = {127, 109};
constexpr PixelXY temperature_pivot = {127, 148};
constexpr PixelXY needle_ofs = {0, 5};
constexpr PixelXY pressure_aux_point = {191, 16};
constexpr PixelXY temperature_aux_point = {202, 228};

// 16383, one below both tables' last entry.
constexpr double value_max = 16383.0;
constexpr double value_min = 0.0;

// Pressure turns clockwise over the top; its entries sit on marks 0, 5, 10, 15, 20.
constexpr CalibrationPoint pressure_table[] = {
    {33, 70, 0.0}, {71, 31, 4096.0}, {127, 18, 9500.0}, {182, 33, 13500.0}, {218, 70, 16384.0},
};
constexpr int pressure_points = sizeof(pressure_table) / sizeof(pressure_table[0]);

// Temperature turns counter-clockwise along the bottom: 0 on the 2 mark at
// the left, 16384 on the 12 mark at the right.
constexpr CalibrationPoint temperature_table[] = {
    {32, 179, 0.0},     {39, 183, 790.0},   {44, 189, 1580.0},  {47, 193, 2370.0},
    {57, 209, 4147.0},  {80, 219, 5924.0},  {98, 230, 7110.0},  {152, 231, 9480.0},
    {190, 214, 11850.0}, {208, 196, 14220.0}, {219, 180, 16384.0},
};
constexpr int temperature_points = sizeof(temperature_table) / sizeof(temperature_table[0]);

// Face marks, as needle values placed through the tables.
// Pressure: numbered marks 0..20 PSI x10 at the table's entries.
constexpr double pressure_numbered[] = {0.0, 4096.0, 9500.0, 13500.0, 16384.0};
constexpr int pressure_minor_per_step = 4;  // 1..4, 6..9, ...
constexpr double pressure_red_lines[] = {4096.0, 13500.0};
constexpr double pressure_yellow_band[] = {4096.0, 6200.0};
constexpr double pressure_green_band[] = {6200.0, 13500.0};

// Temperature: marks 2..12 (degrees C x10) evenly spaced on the face from the
// first entry's direction (the 2 mark) to the last's (the 12 mark); the
// calibration bunches its entries where it needs to. The red limit is the
// 14220 entry, between 10 and 12.
constexpr int temperature_first_mark = 2;
constexpr int temperature_last_mark = 12;
constexpr double temperature_green_to_mark = 10.0;
constexpr double temperature_red_line = 14220.0;

// The grey oval of the background, seen through the face's black centre.
constexpr int oval_centre_x = 127;
constexpr int oval_half_width = 20;
constexpr int oval_top = 93;
constexpr int oval_bottom = 160;

// The needle bitmap is black up to these columns (outer rows, middle rows).
constexpr int needle_black_outer = 14;
constexpr int needle_black_middle = 17;
constexpr int needle_middle_rows[] = {4, 6};  // first and last middle row

}  // namespace dunholt
