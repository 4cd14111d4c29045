// A needle's calibration: the value to an angle, and the slew limit.
// Angles are degrees on screen (y down, so positive turns clockwise),
// unwrapped along the scale: each entry's direction is the previous one's
// plus the short way to it, so a scale may sweep more than 180 degrees.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/gauge_records.h"

struct Calibration {
    std::vector<double> values;
    std::vector<double> angles;
};

// Directions of the entries as seen from the pivot (the needle's position).
Calibration make_calibration(PixelPoint pivot, const NonlinearityPoint* table, size_t count);

// Between the two entries around the value, the angle interpolated linearly
// in value; beyond either end, that end's angle. NaN: `fallback`.
double angle_for(const Calibration& calibration, double value, double fallback);

// One update's turn from current toward target, at most max_degrees (0: no limit).
double slew(double current, double target, double max_degrees);

// Difference b - a reduced to (-180, 180].
double short_way(double a, double b);
