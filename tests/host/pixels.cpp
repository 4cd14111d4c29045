/*
 * Finds where a needle points by comparing the picture with and without it and taking the farthest
 * changed pixels. Angles are in degrees from the right, clockwise on screen because y grows
 * downward.
 */
#include <cmath>
#include <vector>

#include "runtime/needle.h"
#include "gauge_rig.h"

double direction_to(PixelPoint pivot, int x, int y)
{
    return std::atan2(double(y - pivot.y), double(x - pivot.x)) * 180.0 / 3.14159265358979323846;
}

double angle_between(double a, double b)
{
    return short_way(b, a);
}

double needle_tip_direction(Rig& rig, int needle, const Canvas* with)
{
    ElementHeader* e = rig.element(needle);
    Canvas shown = with ? *with : rig.picture();
    const uint32_t flags = e->image_flags;
    // Hidden for one picture only; the whole saved word goes back, so a needle already hidden
    // stays so.
    e->image_flags |= image_flag_hidden;
    Canvas bare = rig.picture();
    e->image_flags = flags;
    // The changed pixels far out along the needle: their centre is on its axis.
    struct Hit {
        double dx, dy, d;
    };
    std::vector<Hit> hits;
    double best = 0;
    const double px = e->position.x + 0.5, py = e->position.y + 0.5;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            uint32_t a = shown.at(x, y), b = bare.at(x, y);
            int diff = 0;
            for (int s = 0; s <= 16; s += 8) {
                diff = std::max(diff, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
            }
            if (diff < 64) {
                continue;
            }
            double dx = x + 0.5 - px, dy = y + 0.5 - py, d = std::sqrt(dx * dx + dy * dy);
            hits.push_back({dx, dy, d});
            best = std::max(best, d);
        }
    }
    double sx = 0, sy = 0;
    for (const Hit& h : hits) {
        // With best at 100, pixels from 96 outward count. Summing vectors instead of averaging
        // angles avoids the jump at 180 degrees. No changed pixel gives NAN.
        if (h.d >= best - 4.0) {
            sx += h.dx, sy += h.dy;
        }
    }
    double direction = hits.empty() ? NAN : std::atan2(sy, sx) * 180.0 / 3.14159265358979323846;
    return direction;
}
