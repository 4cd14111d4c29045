// The airspeed indicator driven by the real host: where the drawn needle
// points, what the readout window shows, and that the two can differ.
#include <cmath>
#include <limits>
#include <string>

#include "drawing/png.h"
#include "rig.h"

namespace {

constexpr uint32_t airspeed_token = 61;
constexpr PixelPoint pivot = {151, 151};
constexpr double pi = 3.14159265358979323846;
constexpr int readout = 2, needle = 3;  // drawing order: face, arcs, readout, needle

constexpr PixelPoint point_0 = {151, 18}, point_40 = {211, 59}, point_120 = {250, 224}, point_200 = {132, 274},
                     point_300 = {26, 149}, point_330 = {75, 56};

double direction_of(PixelPoint p)
{
    return direction_to(pivot, p.x, p.y);
}

class FallowbyRendered : public RenderedGauge {
protected:
    FallowbyRendered() : RenderedGauge("fallowby") {}

    // Frames until the needle rests, then the picture.
    Canvas render(double knots)
    {
        rig.variables.set(airspeed_token, knots);
        Canvas canvas;
        EXPECT_TRUE(settle_and_draw(rig, canvas, 300)) << knots;
        return canvas;
    }

    // Where the needle points: by the pixels the needle changes, out along
    // the blade, clear of the tail and the hub.
    NeedleReading reading(const Canvas& with)
    {
        return needle_direction(with, picture_hiding(rig, needle), pivot, 40, 140);
    }
};

TEST_F(FallowbyRendered, NeedlePointsAtTheCalibrationPixelOfTheLimitedValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 5.9 knots: linear in value between the directions of the 0 and 40 points
    const double at_5_9 = direction_of(point_0) + 5.9 / 40 * angle_between(direction_of(point_40), direction_of(point_0));
    struct Case {
        double knots;
        double degrees;
    } cases[] = {
        {0.0, direction_of(point_0)},     {5.9, at_5_9},
        {120.0, direction_of(point_120)}, {200.0, direction_of(point_200)},
        {300.0, direction_of(point_300)}, {330.0, direction_of(point_330)},
        {345.9, direction_of(point_330)}, {400.0, direction_of(point_330)},
        {1000.0, direction_of(point_330)}, {1e300, direction_of(point_330)},
        {-0.5, direction_of(point_0)},    {-7.5, direction_of(point_0)},
        {-12.0, direction_of(point_0)},   {-100.0, direction_of(point_0)},
        {nan, direction_of(point_0)},
    };
    for (const Case& c : cases) {
        const Canvas with = render(c.knots);
        const NeedleReading r = reading(with);
        ASSERT_GT(r.pixels, 100) << c.knots << " knots: no needle drawn";
        EXPECT_TRUE(within_a_degree(r.degrees, c.degrees)) << c.knots << " knots";
    }
    // 5.9 knots is just past 12 o'clock and short of the 40 point
    render(5.9);
    const double r = reading(rig.picture()).degrees;
    EXPECT_GT(angle_between(r, direction_of(point_0)), 2.0);
    EXPECT_LT(angle_between(r, direction_of(point_40)), -20.0);
}

TEST_F(FallowbyRendered, NeedleTipCrossesTheCalibrationPixel)
{
    for (auto [knots, p] : {std::pair{120.0, point_120}, {0.0, point_0}, {330.0, point_330}}) {
        const Canvas with = render(knots);
        // the blade lies on the ray toward the point, out to it
        for (PixelPoint on : along_ray(pivot, p, 0.4, 0.08, 8)) {
            EXPECT_TRUE(bright(with.at(on.x, on.y))) << knots << " knots at " << on.x << "," << on.y;
        }
    }
}

// The readout window: white digits on black in the 81 x 40 box at (112,188).
TEST_F(FallowbyRendered, ReadoutShowsTheTruncatedValueWhileTheNeedleIsLimited)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double knots;
        const char* text;
    } cases[] = {
        {0.0, "000"},   {5.9, "005"},   {120.0, "120"}, {330.0, "330"}, {345.9, "345"},
        {400.0, "400"}, {-0.5, "000"},  {-7.5, "-07"},  {-12.0, "-12"}, {nan, "000"},
        {1e300, "000"}, {1000.0, "100"}, {-100.0, "-10"},
    };
    Canvas previous;
    std::string previous_text;
    for (const Case& c : cases) {
        const Canvas shown = render(c.knots);
        EXPECT_EQ(rig.gauge->state(readout).shown_text, c.text) << c.knots;
        int lit = 0;
        for (int y = 188; y < 228; ++y) {
            for (int x = 112; x < 193; ++x) {
                lit += bright(shown.at(x, y));
            }
        }
        EXPECT_GT(lit, 40) << c.knots << ": no digits in the window";
        for (PixelPoint corner : {PixelPoint{113, 189}, {191, 189}, {113, 226}, {191, 226}}) {
            EXPECT_EQ(shown.at(corner.x, corner.y) & 0xFFFFFF, 0u) << c.knots << ": the window is black";
        }
        // a different text draws a different window
        if (!previous.pixels.empty() && previous_text != c.text) {
            bool differs = false;
            for (int y = 188; y < 228 && !differs; ++y) {
                for (int x = 112; x < 193 && !differs; ++x) {
                    differs = shown.at(x, y) != previous.at(x, y);
                }
            }
            EXPECT_TRUE(differs) << previous_text << " -> " << c.text;
        }
        previous = shown;
        previous_text = c.text;
    }
}

TEST_F(FallowbyRendered, FaceArcsReadoutAndNeedleDrawInThatOrder)
{
    const Canvas at_200 = render(200.0);
    write_png("fallowby_200.png", at_200);
    write_png("fallowby_345.9.png", render(345.9));
    write_png("fallowby_-7.5.png", render(-7.5));
    // the green arc at 200 knots lies over the face, under nothing
    const double a = direction_of(point_200) * pi / 180;
    const int gx = static_cast<int>(std::floor(pivot.x + 0.5 + std::cos(a + 0.12) * 120));
    const int gy = static_cast<int>(std::floor(pivot.y + 0.5 + std::sin(a + 0.12) * 120));
    const uint32_t green = at_200.at(gx, gy);
    EXPECT_GT((green >> 8) & 0xFF, 120u) << gx << "," << gy;
    EXPECT_LT((green >> 16) & 0xFF, 100u) << gx << "," << gy;
    // the readout window covers the face's KNOTS legend, the needle covers the readout
    render(210.0);
    const Canvas readout_hidden = picture_hiding(rig, readout);
    const Canvas shown = rig.picture();
    int differing = 0;
    for (int y = 188; y < 228; ++y) {
        for (int x = 112; x < 193; ++x) {
            differing += shown.at(x, y) != readout_hidden.at(x, y);
        }
    }
    EXPECT_GT(differing, 200) << "the window hides the legend beneath";
    // at 200 knots the needle's blade passes over the window's left part
    const Canvas over = render(200.0);
    const PixelPoint on_blade = along_ray(pivot, point_200, 0.5, 0.0, 1)[0];
    ASSERT_GE(on_blade.y, 188);
    EXPECT_TRUE(bright(over.at(on_blade.x, on_blade.y))) << on_blade.x << "," << on_blade.y;
}

}  // namespace
