#include "runtime/needle.h"

#include <cmath>

double short_way(double a, double b)
{
    // fmod keeps the sign of b - a, so d lies between -360 and 360 and one correction is enough:
    // from 170 to -170 gives -340, then 20.
    double d = std::fmod(b - a, 360.0);
    if (d <= -180.0) {
        d += 360.0;
    } else if (d > 180.0) {
        d -= 360.0;
    }
    return d;
}

Calibration make_calibration(PixelPoint pivot, const NonlinearityPoint* table, size_t count)
{
    Calibration c;
    for (size_t i = 0; i < count; ++i) {
        double raw = std::atan2(double(table[i].y - pivot.y), double(table[i].x - pivot.x)) * 180.0 / 3.14159265358979323846;
        // After an entry at 170, a raw angle of -170 is stored as 190.
        double angle = i == 0 ? raw : c.angles.back() + short_way(c.angles.back(), raw);
        c.values.push_back(table[i].value);
        c.angles.push_back(angle);
    }
    return c;
}

double angle_for(const Calibration& c, double value, double fallback)
{
    const size_t n = c.values.size();
    if (n == 0 || std::isnan(value)) {
        return fallback;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        double v0 = c.values[i], v1 = c.values[i + 1];
        // The second test serves tables whose values fall.
        if ((value >= v0 && value <= v1) || (value <= v0 && value >= v1)) {
            double t = v1 == v0 ? 0.0 : (value - v0) / (v1 - v0);
            return c.angles[i] + t * (c.angles[i + 1] - c.angles[i]);
        }
    }
    // Beyond the first end (on the side away from the last entry), or the last.
    bool before_first = (value - c.values[0]) * (c.values[n - 1] - c.values[0]) < 0 ||
                        (n == 1 ? false : std::fabs(value - c.values[0]) < std::fabs(value - c.values[n - 1]));
    return before_first ? c.angles[0] : c.angles[n - 1];
}

double slew(double current, double target, double max_degrees)
{
    if (max_degrees <= 0.0) {
        return target;
    }
    double d = target - current;
    if (d > max_degrees) {
        return current + max_degrees;
    }
    if (d < -max_degrees) {
        return current - max_degrees;
    }
    return target;
}
