// The oil pressure and temperature gauge driven by the real host: where each
// drawn needle points, which way each scale turns, and that the two needles
// follow only their own variables.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "error.h"
#include "gauge.h"
#include "loader.h"
#include "module_harness.h"
#include "png.h"
#include "services.h"

namespace {

constexpr uint32_t pressure_token = 0x94;
constexpr uint32_t temperature_token = 0x93;
constexpr int pressure_needle = 2, temperature_needle = 3;  // root, face, pressure, temperature
constexpr double pi = 3.14159265358979323846;

struct Pixel {
    int x, y;
};
struct Entry {
    double value;
    Pixel at;
};
const Pixel pressure_pivot = {127, 109}, temperature_pivot = {127, 148};
const Entry pressure_entries[] = {
    {0, {33, 70}}, {4096, {71, 31}}, {9500, {127, 18}}, {13500, {182, 33}}, {16384, {218, 70}}};
const Entry temperature_entries[] = {
    {0, {32, 179}},     {790, {39, 183}},   {1580, {44, 189}},  {2370, {47, 193}},   {4147, {57, 209}},
    {5924, {80, 219}},  {7110, {98, 230}},  {9480, {152, 231}}, {11850, {190, 214}}, {14220, {208, 196}},
    {16384, {219, 180}},
};

double direction(Pixel pivot, Pixel to)
{
    return std::atan2(to.y - pivot.y, to.x - pivot.x) * 180 / pi;
}

double angle_between(double a, double b)
{
    return std::remainder(a - b, 360.0);
}

class DunholtRendered : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            module = Module::open(module_path("dunholt"));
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

    // Frames until both needles rest, then the picture.
    Canvas render(double pressure, double temperature)
    {
        variables.set(pressure_token, pressure);
        variables.set(temperature_token, temperature);
        for (int i = 0; i < 300; ++i) {
            EXPECT_TRUE(gauge->frame()) << gauge->error();
            if (i > 0 && gauge->settled()) {
                break;
            }
        }
        EXPECT_TRUE(gauge->settled()) << pressure << ", " << temperature;
        return picture();
    }

    Canvas picture()
    {
        const PixelSize size = gauge->size();
        Canvas canvas(size.cx, size.cy);
        EXPECT_TRUE(gauge->draw(canvas, 0, 0)) << gauge->error();
        return canvas;
    }

    // Where one needle points: the mean direction of the pixels that hiding
    // it (bit 30) changes, out along its blade.
    struct Reading {
        double degrees = 0;  // screen angle, clockwise from 3 o'clock
        int pixels = 0;
    };
    Reading needle_direction(int needle, Pixel pivot)
    {
        const Canvas with = picture();
        ElementHeader* e = element(needle);
        const uint32_t flags = e->image_flags;
        e->image_flags = flags | image_flag_hidden;
        const Canvas without = picture();
        e->image_flags = flags;
        double sx = 0, sy = 0;
        Reading r;
        for (int y = 0; y < with.height; ++y) {
            for (int x = 0; x < with.width; ++x) {
                if (with.at(x, y) == without.at(x, y)) {
                    continue;
                }
                const double dx = x - pivot.x, dy = y - pivot.y;
                const double d = std::hypot(dx, dy);
                if (d < 25 || d > 70) {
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
    Reading pressure_reading() { return needle_direction(pressure_needle, pressure_pivot); }
    Reading temperature_reading() { return needle_direction(temperature_needle, temperature_pivot); }

    std::unique_ptr<Module> module;
    Variables variables;
    Failures failures;
    std::unique_ptr<Gauge> gauge;
};

TEST_F(DunholtRendered, EachNeedlePointsAtItsCalibrationPixels)
{
    // 16384 is bounded to 16383: one unit short of the last entry, well within a degree
    for (const Entry& e : pressure_entries) {
        render(e.value, 0.0);
        const Reading r = pressure_reading();
        ASSERT_GT(r.pixels, 40) << "pressure " << e.value << ": no needle drawn";
        const double want = direction(pressure_pivot, e.at);
        EXPECT_LE(std::abs(angle_between(r.degrees, want)), 1.0)
            << "pressure " << e.value << ": needle at " << r.degrees << ", entry at " << want;
    }
    for (const Entry& e : temperature_entries) {
        render(0.0, e.value);
        const Reading r = temperature_reading();
        ASSERT_GT(r.pixels, 40) << "temperature " << e.value << ": no needle drawn";
        const double want = direction(temperature_pivot, e.at);
        EXPECT_LE(std::abs(angle_between(r.degrees, want)), 1.0)
            << "temperature " << e.value << ": needle at " << r.degrees << ", entry at " << want;
    }
}

TEST_F(DunholtRendered, OutOfRangeValuesRestOnTheEndEntries)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int entry_p, entry_t;  // the entry each needle then shows
    } cases[] = {
        {16383.0, 4, 10}, {16383.5, 4, 10}, {40000.0, 4, 10}, {1e300, 4, 10},
        {-0.5, 0, 0},     {-300.0, 0, 0},   {nan, 0, 0},      {0.0, 0, 0},
    };
    for (const Case& c : cases) {
        render(c.value, c.value);
        EXPECT_LE(std::abs(angle_between(pressure_reading().degrees,
                                         direction(pressure_pivot, pressure_entries[c.entry_p].at))),
                  1.0)
            << "pressure " << c.value;
        EXPECT_LE(std::abs(angle_between(temperature_reading().degrees,
                                         direction(temperature_pivot, temperature_entries[c.entry_t].at))),
                  1.0)
            << "temperature " << c.value;
    }
    // a fraction above 9500 shows exactly the 10 mark
    render(9500.7, 0.0);
    EXPECT_LE(std::abs(angle_between(pressure_reading().degrees, direction(pressure_pivot, {127, 18}))), 1.0);
    EXPECT_EQ(gauge->state(pressure_needle).value, 9500.0);
}

TEST_F(DunholtRendered, PressureTurnsClockwiseAndTemperatureCounterClockwise)
{
    const double values[] = {0, 2000, 4096, 7000, 9500, 12000, 13500, 15000, 16383};
    std::vector<double> p, t;
    for (double v : values) {
        render(v, v);
        p.push_back(pressure_reading().degrees);
        t.push_back(temperature_reading().degrees);
    }
    double p_sweep = 0, t_sweep = 0;
    for (size_t i = 1; i < p.size(); ++i) {
        const double p_step = angle_between(p[i], p[i - 1]);
        const double t_step = angle_between(t[i], t[i - 1]);
        // screen angles grow clockwise: pressure rises clockwise, temperature counter-clockwise
        EXPECT_GT(p_step, 0.5) << "pressure " << values[i - 1] << " -> " << values[i];
        EXPECT_LT(t_step, -0.5) << "temperature " << values[i - 1] << " -> " << values[i];
        p_sweep += p_step;
        t_sweep += t_step;
    }
    // over the top and along the bottom, not the other way round
    EXPECT_NEAR(p_sweep, angle_between(direction(pressure_pivot, {218, 70}), direction(pressure_pivot, {33, 70})), 1.5);
    EXPECT_NEAR(t_sweep, angle_between(direction(temperature_pivot, {219, 180}), direction(temperature_pivot, {32, 179})),
                1.5);
    // the middle of each scale: pressure up at 12 o'clock, temperature down at 6 o'clock
    render(9500.0, 9480.0);
    EXPECT_NEAR(pressure_reading().degrees, -90.0, 1.0);
    EXPECT_GT(temperature_reading().degrees, 45.0);
    EXPECT_LT(temperature_reading().degrees, 135.0);
}

TEST_F(DunholtRendered, NeedlesFollowOnlyTheirOwnVariables)
{
    render(9500.0, 0.0);
    const double p_before = pressure_reading().degrees;
    const double t_before = temperature_reading().degrees;
    render(9500.0, 16383.0);
    EXPECT_LE(std::abs(angle_between(pressure_reading().degrees, p_before)), 0.2) << "pressure moved with temperature";
    EXPECT_LE(std::abs(angle_between(temperature_reading().degrees,
                                     direction(temperature_pivot, {219, 180}))),
              1.0);
    render(-50.0, 16383.0);
    EXPECT_LE(std::abs(angle_between(pressure_reading().degrees, direction(pressure_pivot, {33, 70}))), 1.0);
    EXPECT_LE(std::abs(angle_between(temperature_reading().degrees, direction(temperature_pivot, {219, 180}))), 1.0)
        << "temperature moved with pressure";
    EXPECT_NE(t_before, temperature_reading().degrees);
    write_png("dunholt_pressure_-50_temperature_16383.png", picture());
    write_png("dunholt_pressure_9500_temperature_7110.png", render(9500.0, 7110.0));
}

}  // namespace
