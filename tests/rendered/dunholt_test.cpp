// The oil pressure and temperature gauge driven by the real host: where each
// drawn needle points, which way each scale turns, and that the two needles
// follow only their own variables.
#include <cmath>
#include <limits>
#include <vector>

#include "drawing/png.h"
#include "rig.h"

namespace {

constexpr uint32_t pressure_token = 0x94;
constexpr uint32_t temperature_token = 0x93;
constexpr int pressure_needle = 2, temperature_needle = 3;  // root, face, pressure, temperature

struct Entry {
    double value;
    PixelPoint at;
};
constexpr PixelPoint pressure_pivot = {127, 109}, temperature_pivot = {127, 148};
const Entry pressure_entries[] = {
    {0, {33, 70}}, {4096, {71, 31}}, {9500, {127, 18}}, {13500, {182, 33}}, {16384, {218, 70}}};
const Entry temperature_entries[] = {
    {0, {32, 179}},     {790, {39, 183}},   {1580, {44, 189}},  {2370, {47, 193}},   {4147, {57, 209}},
    {5924, {80, 219}},  {7110, {98, 230}},  {9480, {152, 231}}, {11850, {190, 214}}, {14220, {208, 196}},
    {16384, {219, 180}},
};

double direction(PixelPoint pivot, PixelPoint to)
{
    return direction_to(pivot, to.x, to.y);
}

class DunholtRendered : public RenderedGauge {
protected:
    DunholtRendered() : RenderedGauge("dunholt") {}

    // Frames until both needles rest, then the picture.
    Canvas render(double pressure, double temperature)
    {
        rig.variables.set(pressure_token, pressure);
        rig.variables.set(temperature_token, temperature);
        Canvas canvas;
        EXPECT_TRUE(settle_and_draw(rig, canvas, 300)) << pressure << ", " << temperature;
        return canvas;
    }

    // Where one needle points: by the pixels that hiding it (bit 30)
    // changes, out along its blade.
    NeedleReading needle_reading(int needle, PixelPoint pivot)
    {
        return needle_direction(rig.picture(), picture_hiding(rig, needle), pivot, 25, 70);
    }
    NeedleReading pressure_reading() { return needle_reading(pressure_needle, pressure_pivot); }
    NeedleReading temperature_reading() { return needle_reading(temperature_needle, temperature_pivot); }
};

TEST_F(DunholtRendered, EachNeedlePointsAtItsCalibrationPixels)
{
    // 16384 is bounded to 16383: one unit short of the last entry, well within a degree
    for (const Entry& e : pressure_entries) {
        render(e.value, 0.0);
        const NeedleReading r = pressure_reading();
        ASSERT_GT(r.pixels, 40) << "pressure " << e.value << ": no needle drawn";
        const double want = direction(pressure_pivot, e.at);
        EXPECT_TRUE(within_a_degree(r.degrees, want)) << "pressure " << e.value;
    }
    for (const Entry& e : temperature_entries) {
        render(0.0, e.value);
        const NeedleReading r = temperature_reading();
        ASSERT_GT(r.pixels, 40) << "temperature " << e.value << ": no needle drawn";
        const double want = direction(temperature_pivot, e.at);
        EXPECT_TRUE(within_a_degree(r.degrees, want)) << "temperature " << e.value;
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
        const PixelPoint p = pressure_entries[c.entry_p].at, t = temperature_entries[c.entry_t].at;
        EXPECT_TRUE(within_a_degree(pressure_reading().degrees, direction(pressure_pivot, p)))
            << "pressure " << c.value;
        EXPECT_TRUE(within_a_degree(temperature_reading().degrees, direction(temperature_pivot, t)))
            << "temperature " << c.value;
    }
    // a fraction above 9500 shows exactly the 10 mark
    render(9500.7, 0.0);
    EXPECT_TRUE(within_a_degree(pressure_reading().degrees, direction(pressure_pivot, {127, 18})));
    EXPECT_EQ(rig.gauge->state(pressure_needle).value, 9500.0);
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
    EXPECT_TRUE(within_a_degree(temperature_reading().degrees, direction(temperature_pivot, {219, 180})));
    render(-50.0, 16383.0);
    EXPECT_TRUE(within_a_degree(pressure_reading().degrees, direction(pressure_pivot, {33, 70})));
    EXPECT_TRUE(within_a_degree(temperature_reading().degrees, direction(temperature_pivot, {219, 180})))
        << "temperature moved with pressure";
    EXPECT_NE(t_before, temperature_reading().degrees);
    write_png("dunholt_pressure_-50_temperature_16383.png", rig.picture());
    write_png("dunholt_pressure_9500_temperature_7110.png", render(9500.0, 7110.0));
}

}  // namespace
