// The airspeed indicator driven by the real host: where the drawn needle
// points, what the readout window shows, and that the two can differ.
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "error.h"
#include "gauge.h"
#include "loader.h"
#include "module_harness.h"
#include "png.h"
#include "services.h"

namespace {

constexpr uint32_t airspeed_token = 61;
constexpr double pivot_x = 151.5;  // centre of the pivot pixel (151, 151)
constexpr double pivot_y = 151.5;
constexpr double pi = 3.14159265358979323846;
constexpr int readout = 2, needle = 3;  // drawing order: face, arcs, readout, needle

struct Pixel {
    int x, y;
};
const Pixel point_0 = {151, 18}, point_40 = {211, 59}, point_120 = {250, 224}, point_200 = {132, 274},
            point_300 = {26, 149}, point_330 = {75, 56};

double direction_of(Pixel p)
{
    return std::atan2(p.y + 0.5 - pivot_y, p.x + 0.5 - pivot_x) * 180 / pi;
}

double angle_between(double a, double b)
{
    return std::remainder(a - b, 360.0);
}

class FallowbyRendered : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            module = Module::open(module_path("fallowby"));
            gauge = std::make_unique<Gauge>(*module, module->find_gauge(""), variables, failures);
            module->connect(host_services());
        } catch (const HostError& e) {
            FAIL() << e.what();
        }
        ASSERT_TRUE(gauge->install()) << gauge->error();
    }

    void TearDown() override
    {
        if (gauge && gauge->stage() == GaugeStage::installed) {
            EXPECT_TRUE(gauge->kill()) << gauge->error();
        }
        gauge.reset();
        module.reset();
    }

    ElementHeader* element(int index) const { return gauge->layout().elements[index].record; }

    // Frames until the needle rests, then the picture.
    Canvas render(double knots)
    {
        variables.set(airspeed_token, knots);
        for (int i = 0; i < 300; ++i) {
            EXPECT_TRUE(gauge->frame()) << gauge->error();
            if (i > 0 && gauge->settled()) {
                break;
            }
        }
        EXPECT_TRUE(gauge->settled()) << knots;
        return picture();
    }

    Canvas picture()
    {
        const PixelSize size = gauge->size();
        Canvas canvas(size.cx, size.cy);
        EXPECT_TRUE(gauge->draw(canvas, 0, 0)) << gauge->error();
        return canvas;
    }

    // The same picture with the needle hidden through its bit 30.
    Canvas without_needle()
    {
        ElementHeader* e = element(needle);
        const uint32_t flags = e->image_flags;
        e->image_flags = flags | image_flag_hidden;
        Canvas canvas = picture();
        e->image_flags = flags;
        return canvas;
    }

    std::unique_ptr<Module> module;
    Variables variables;
    Failures failures;
    std::unique_ptr<Gauge> gauge;
};

// Where the needle points: the mean direction of the pixels the needle
// changes, out along the blade, clear of the tail and the hub.
struct Reading {
    double degrees = 0;  // screen angle, clockwise from 3 o'clock
    int pixels = 0;
};

Reading needle_direction(const Canvas& with, const Canvas& without)
{
    double sx = 0, sy = 0;
    Reading r;
    for (int y = 0; y < with.height; ++y) {
        for (int x = 0; x < with.width; ++x) {
            if (with.at(x, y) == without.at(x, y)) {
                continue;
            }
            const double dx = x + 0.5 - pivot_x, dy = y + 0.5 - pivot_y;
            const double d = std::hypot(dx, dy);
            if (d < 40 || d > 140) {
                continue;
            }
            sx += dx / d;
            sy += dy / d;
            ++r.pixels;
        }
    }
    r.degrees = std::atan2(sy, sx) * 180 / pi;
    return r;
}

bool bright(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 180 && ((pixel >> 8) & 0xFF) > 180 && (pixel & 0xFF) > 180;
}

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
        const Reading r = needle_direction(with, without_needle());
        ASSERT_GT(r.pixels, 100) << c.knots << " knots: no needle drawn";
        EXPECT_LE(std::abs(angle_between(r.degrees, c.degrees)), 1.0)
            << c.knots << " knots: needle at " << r.degrees << ", expected " << c.degrees;
    }
    // 5.9 knots is just past 12 o'clock and short of the 40 point
    render(5.9);
    const double r = needle_direction(picture(), without_needle()).degrees;
    EXPECT_GT(angle_between(r, direction_of(point_0)), 2.0);
    EXPECT_LT(angle_between(r, direction_of(point_40)), -20.0);
}

TEST_F(FallowbyRendered, NeedleTipCrossesTheCalibrationPixel)
{
    for (auto [knots, p] : {std::pair{120.0, point_120}, {0.0, point_0}, {330.0, point_330}}) {
        const Canvas with = render(knots);
        // the blade lies on the ray toward the point, out to it
        const double dx = p.x + 0.5 - pivot_x, dy = p.y + 0.5 - pivot_y;
        for (double t = 0.4; t <= 0.96; t += 0.08) {
            const int x = static_cast<int>(std::floor(pivot_x + t * dx));
            const int y = static_cast<int>(std::floor(pivot_y + t * dy));
            EXPECT_TRUE(bright(with.at(x, y))) << knots << " knots at " << x << "," << y;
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
        EXPECT_EQ(gauge->state(readout).shown_text, c.text) << c.knots;
        int lit = 0;
        for (int y = 188; y < 228; ++y) {
            for (int x = 112; x < 193; ++x) {
                lit += bright(shown.at(x, y));
            }
        }
        EXPECT_GT(lit, 40) << c.knots << ": no digits in the window";
        for (Pixel corner : {Pixel{113, 189}, Pixel{191, 189}, Pixel{113, 226}, Pixel{191, 226}}) {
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
    const int gx = static_cast<int>(std::floor(pivot_x + std::cos(a + 0.12) * 120));
    const int gy = static_cast<int>(std::floor(pivot_y + std::sin(a + 0.12) * 120));
    const uint32_t green = at_200.at(gx, gy);
    EXPECT_GT((green >> 8) & 0xFF, 120u) << gx << "," << gy;
    EXPECT_LT((green >> 16) & 0xFF, 100u) << gx << "," << gy;
    // the readout window covers the face's KNOTS legend, the needle covers the readout
    render(210.0);
    Canvas readout_hidden;
    {
        ElementHeader* e = element(readout);
        const uint32_t flags = e->image_flags;
        e->image_flags = flags | image_flag_hidden;
        readout_hidden = picture();
        e->image_flags = flags;
    }
    const Canvas shown = picture();
    int differing = 0;
    for (int y = 188; y < 228; ++y) {
        for (int x = 112; x < 193; ++x) {
            differing += shown.at(x, y) != readout_hidden.at(x, y);
        }
    }
    EXPECT_GT(differing, 200) << "the window hides the legend beneath";
    // at 200 knots the needle's blade passes over the window's left part
    const Canvas over = render(200.0);
    const Pixel on_blade = {static_cast<int>(std::floor(pivot_x + 0.5 * (point_200.x + 0.5 - pivot_x))),
                            static_cast<int>(std::floor(pivot_y + 0.5 * (point_200.y + 0.5 - pivot_y)))};
    ASSERT_GE(on_blade.y, 188);
    EXPECT_TRUE(bright(over.at(on_blade.x, on_blade.y))) << on_blade.x << "," << on_blade.y;
}

}  // namespace
