// The power gauge driven by the real host: where the drawn needle points,
// and that the mouse does nothing.
#include <cmath>

#include "rig.h"

namespace {

constexpr uint32_t power_token = 643;
constexpr PixelPoint pivot = {148, 148};

// Directions of the calibration pixels (259,148) and (26,171) from the pivot.
const double angle_0 = direction_to(pivot, 259, 148);
const double angle_100 = direction_to(pivot, 26, 171);

class ArdwickRendered : public RenderedGauge {
protected:
    ArdwickRendered() : RenderedGauge("ardwick") {}

    // Frames until the needle rests, then the picture at scale 1.
    Canvas render(double percent)
    {
        rig.variables.set(power_token, percent);
        Canvas canvas;
        EXPECT_TRUE(settle_and_draw(rig, canvas, 200)) << percent << "%";
        return canvas;
    }

    // The dial alone, as the host draws the root.
    Canvas dial_only()
    {
        const PixelSize size = rig.gauge->size();
        Canvas canvas(size.cx, size.cy);
        blit(canvas, rig.gauge->state(0).images.at(0), 0, 0, true);
        return canvas;
    }

    // Where the needle points in a picture: by the pixels that differ from
    // the dial, well clear of the hub and the tail.
    NeedleReading reading(const Canvas& picture) { return needle_direction(picture, dial_only(), pivot, 30, 125); }

    GaugeHeader* header() const { return rig.module->linkage()->gauge_list[0]; }
};

TEST_F(ArdwickRendered, NeedlePointsAtItsCalibrationPixels)
{
    struct Case {
        double percent;
        double degrees;
        int x, y;  // the calibration pixel the needle covers
    } cases[] = {{0.0, angle_0, 259, 148}, {100.0, angle_100, 26, 171}};
    for (const Case& c : cases) {
        const Canvas picture = render(c.percent);
        const NeedleReading r = reading(picture);
        ASSERT_GT(r.pixels, 100) << c.percent << "%: no needle drawn";
        EXPECT_TRUE(within_a_degree(r.degrees, c.degrees)) << c.percent << "%";
        // The white pointer lies on the ray from the pivot to the calibration pixel, up to it.
        for (PixelPoint p : along_ray(pivot, {c.x, c.y}, 0.3, 0.1, 8)) {
            EXPECT_TRUE(bright(picture.at(p.x, p.y))) << c.percent << "% at " << p.x << "," << p.y;
        }
        EXPECT_TRUE(bright(picture.at(c.x, c.y))) << c.percent << "%: needle misses " << c.x << "," << c.y;
    }
}

TEST_F(ArdwickRendered, HalfPowerTurnsTheShortWayClockwiseThroughSixOClock)
{
    // 0 -> 100 is a 169.3 degree step: the needle goes down past 6 o'clock,
    // never up past 12.
    for (double percent : {10.0, 50.0, 90.0}) {
        const NeedleReading r = reading(render(percent));
        ASSERT_GT(r.pixels, 100) << percent;
        const double share = percent / 100;
        EXPECT_GT(r.degrees, angle_0) << percent << "%";
        EXPECT_LT(r.degrees, angle_100) << percent << "%";
        EXPECT_NEAR(r.degrees, angle_0 + share * (angle_100 - angle_0), 1.0) << percent << "%";
    }
    const NeedleReading half = reading(render(50.0));
    EXPECT_NEAR(half.degrees, 90.0, 10.0) << "50 % lies near 6 o'clock";
}

TEST_F(ArdwickRendered, ValuesBeyondTheTableReachTheHostUnchanged)
{
    // The callback does not limit: the host's rule for the ends decides, and
    // it keeps the needle at the end entries.
    EXPECT_TRUE(within_a_degree(reading(render(-5.0)).degrees, angle_0));
    EXPECT_TRUE(within_a_degree(reading(render(150.0)).degrees, angle_100));
    EXPECT_EQ(rig.gauge->state(1).value, 150.0) << "the value shown is the variable's";
    render(-5.0);
    EXPECT_EQ(rig.gauge->state(1).value, -5.0);
}

TEST_F(ArdwickRendered, EmptyFailureListsChangeNothing)
{
    const Canvas healthy = render(100.0);
    rig.failures.set(1, true);
    rig.failures.set(2, true);
    render(40.0);
    const Canvas failing = render(100.0);
    EXPECT_EQ(failing.pixels, healthy.pixels);
}

TEST_F(ArdwickRendered, ClickingAnywhereSendsNothingAndChangesNothing)
{
    const Canvas before = render(60.0);
    const uint32_t flag = word_at(header(), 196);
    const size_t services = rig.gauge->service_log().size();
    int clicks = 0;
    for (int y = 0; y < 302; y += 15) {
        for (int x = 0; x < 302; x += 15) {
            int area = 7;
            ASSERT_TRUE(rig.gauge->click(x, y, &area)) << rig.gauge->error();
            EXPECT_EQ(area, -1) << x << "," << y;
            ++clicks;
        }
    }
    for (auto [x, y] : {std::pair{148, 148}, {301, 301}, {259, 148}, {200, 230}}) {
        int area = 7;
        ASSERT_TRUE(rig.gauge->click(x, y, &area)) << rig.gauge->error();
        EXPECT_EQ(area, -1) << x << "," << y;
    }
    EXPECT_GT(clicks, 400);
    EXPECT_TRUE(rig.variables.key_events().empty());
    EXPECT_EQ(rig.gauge->service_log().size(), services) << "a click reached the module";
    EXPECT_EQ(word_at(header(), 196), flag);
    EXPECT_EQ(render(60.0).pixels, before.pixels);
}

TEST_F(ArdwickRendered, HostTakesTheListFromTheHeaderAndTheModuleCallsNoMouseService)
{
    EXPECT_TRUE(rig.gauge->mouse().live);
    EXPECT_EQ(rig.gauge->mouse().list, header()->mouse_rect);
    EXPECT_EQ(rig.gauge->mouse().records.size(), 3u);
    render(0.0);
    ASSERT_TRUE(rig.gauge->kill()) << rig.gauge->error();
    for (const std::string& service : rig.gauge->service_log()) {
        EXPECT_EQ(service.rfind("element_list_", 0), 0u) << service;
    }
}

TEST_F(ArdwickRendered, NotificationsFromTheHostLeaveTheFlagSetThroughKill)
{
    // The host notifies 10 after install: the module remembers it, and
    // neither 11, 12 nor kill clears it.
    EXPECT_EQ(word_at(header(), 196), 1u);
    render(20.0);
    ASSERT_TRUE(rig.gauge->kill()) << rig.gauge->error();
    EXPECT_EQ(word_at(header(), 196), 1u);
}

}  // namespace
