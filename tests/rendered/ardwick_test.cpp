// The power gauge driven by the real host: where the drawn needle points,
// and that the mouse does nothing.
#include <cmath>
#include <memory>

#include "error.h"
#include "gauge.h"
#include "loader.h"
#include "module_harness.h"
#include "services.h"

namespace {

constexpr uint32_t power_token = 643;
constexpr double pivot_x = 148.5;  // centre of the pivot pixel (148, 148)
constexpr double pivot_y = 148.5;
constexpr double pi = 3.14159265358979323846;

// Directions of the calibration pixels (259,148) and (26,171) from the pivot.
const double angle_0 = std::atan2(148 - 148, 259 - 148) * 180 / pi;
const double angle_100 = std::atan2(171 - 148, 26 - 148) * 180 / pi;

class ArdwickRendered : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            module = Module::open(module_path("ardwick"));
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

    // Frames until the needle rests, then the picture at scale 1.
    Canvas render(double percent)
    {
        variables.set(power_token, percent);
        for (int i = 0; i < 200; ++i) {
            EXPECT_TRUE(gauge->frame()) << gauge->error();
            if (i > 0 && gauge->settled()) {
                break;
            }
        }
        EXPECT_TRUE(gauge->settled());
        const PixelSize size = gauge->size();
        Canvas canvas(size.cx, size.cy);
        EXPECT_TRUE(gauge->draw(canvas, 0, 0)) << gauge->error();
        return canvas;
    }

    // The dial alone, as the host draws the root.
    Canvas dial_only()
    {
        const PixelSize size = gauge->size();
        Canvas canvas(size.cx, size.cy);
        blit(canvas, gauge->state(0).images.at(0), 0, 0, true);
        return canvas;
    }

    GaugeHeader* header() const { return module->linkage()->gauge_list[0]; }

    std::unique_ptr<Module> module;
    Variables variables;
    Failures failures;
    std::unique_ptr<Gauge> gauge;
};

// Where the needle points in a picture: the mean direction of the pixels
// that differ from the dial, well clear of the hub and the tail.
struct Reading {
    double degrees = 0;  // screen angle, clockwise from 3 o'clock, in (-180, 180]
    int pixels = 0;
};

Reading needle_direction(const Canvas& picture, const Canvas& dial)
{
    double sx = 0, sy = 0;
    Reading r;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) == dial.at(x, y)) {
                continue;
            }
            const double dx = x + 0.5 - pivot_x;
            const double dy = y + 0.5 - pivot_y;
            const double d = std::hypot(dx, dy);
            if (d < 30 || d > 125) {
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

TEST_F(ArdwickRendered, NeedlePointsAtItsCalibrationPixels)
{
    const Canvas dial = dial_only();
    struct Case {
        double percent;
        double degrees;
        int x, y;  // the calibration pixel the needle covers
    } cases[] = {{0.0, angle_0, 259, 148}, {100.0, angle_100, 26, 171}};
    for (const Case& c : cases) {
        const Canvas picture = render(c.percent);
        const Reading r = needle_direction(picture, dial);
        ASSERT_GT(r.pixels, 100) << c.percent << "%: no needle drawn";
        EXPECT_NEAR(r.degrees, c.degrees, 1.0) << c.percent << "%";
        // The white pointer lies on the ray from the pivot to the calibration pixel, up to it.
        const double dx = c.x + 0.5 - pivot_x, dy = c.y + 0.5 - pivot_y;
        for (double t = 0.3; t < 1.0; t += 0.1) {
            const int x = static_cast<int>(std::floor(pivot_x + t * dx));
            const int y = static_cast<int>(std::floor(pivot_y + t * dy));
            EXPECT_TRUE(bright(picture.at(x, y))) << c.percent << "% at " << x << "," << y;
        }
        EXPECT_TRUE(bright(picture.at(c.x, c.y))) << c.percent << "%: needle misses " << c.x << "," << c.y;
    }
}

TEST_F(ArdwickRendered, HalfPowerTurnsTheShortWayClockwiseThroughSixOClock)
{
    // 0 -> 100 is a 169.3 degree step: the needle goes down past 6 o'clock,
    // never up past 12.
    const Canvas dial = dial_only();
    for (double percent : {10.0, 50.0, 90.0}) {
        const Reading r = needle_direction(render(percent), dial);
        ASSERT_GT(r.pixels, 100) << percent;
        const double share = percent / 100;
        EXPECT_GT(r.degrees, angle_0) << percent << "%";
        EXPECT_LT(r.degrees, angle_100) << percent << "%";
        EXPECT_NEAR(r.degrees, angle_0 + share * (angle_100 - angle_0), 1.0) << percent << "%";
    }
    const Reading half = needle_direction(render(50.0), dial);
    EXPECT_NEAR(half.degrees, 90.0, 10.0) << "50 % lies near 6 o'clock";
}

TEST_F(ArdwickRendered, ValuesBeyondTheTableReachTheHostUnchanged)
{
    // The callback does not limit: the host's rule for the ends decides, and
    // it keeps the needle at the end entries.
    const Canvas dial = dial_only();
    EXPECT_NEAR(needle_direction(render(-5.0), dial).degrees, angle_0, 1.0);
    EXPECT_NEAR(needle_direction(render(150.0), dial).degrees, angle_100, 1.0);
    EXPECT_EQ(gauge->state(1).value, 150.0) << "the value shown is the variable's";
    render(-5.0);
    EXPECT_EQ(gauge->state(1).value, -5.0);
}

TEST_F(ArdwickRendered, EmptyFailureListsChangeNothing)
{
    const Canvas healthy = render(100.0);
    failures.set(1, true);
    failures.set(2, true);
    render(40.0);
    const Canvas failing = render(100.0);
    EXPECT_EQ(failing.pixels, healthy.pixels);
}

TEST_F(ArdwickRendered, ClickingAnywhereSendsNothingAndChangesNothing)
{
    const Canvas before = render(60.0);
    const uint32_t flag = word_at(header(), 196);
    const size_t services = gauge->service_log().size();
    int clicks = 0;
    for (int y = 0; y < 302; y += 15) {
        for (int x = 0; x < 302; x += 15) {
            int area = 7;
            ASSERT_TRUE(gauge->click(x, y, &area)) << gauge->error();
            EXPECT_EQ(area, -1) << x << "," << y;
            ++clicks;
        }
    }
    for (auto [x, y] : {std::pair{148, 148}, {301, 301}, {259, 148}, {200, 230}}) {
        int area = 7;
        ASSERT_TRUE(gauge->click(x, y, &area)) << gauge->error();
        EXPECT_EQ(area, -1) << x << "," << y;
    }
    EXPECT_GT(clicks, 400);
    EXPECT_TRUE(variables.key_events().empty());
    EXPECT_EQ(gauge->service_log().size(), services) << "a click reached the module";
    EXPECT_EQ(word_at(header(), 196), flag);
    EXPECT_EQ(render(60.0).pixels, before.pixels);
}

TEST_F(ArdwickRendered, HostTakesTheListFromTheHeaderAndTheModuleCallsNoMouseService)
{
    EXPECT_TRUE(gauge->mouse().live);
    EXPECT_EQ(gauge->mouse().list, header()->mouse_rect);
    EXPECT_EQ(gauge->mouse().records.size(), 3u);
    render(0.0);
    ASSERT_TRUE(gauge->kill()) << gauge->error();
    for (const std::string& service : gauge->service_log()) {
        EXPECT_EQ(service.rfind("element_list_", 0), 0u) << service;
    }
}

TEST_F(ArdwickRendered, NotificationsFromTheHostLeaveTheFlagSetThroughKill)
{
    // The host notifies 10 after install: the module remembers it, and
    // neither 11, 12 nor kill clears it.
    EXPECT_EQ(word_at(header(), 196), 1u);
    render(20.0);
    ASSERT_TRUE(gauge->kill()) << gauge->error();
    EXPECT_EQ(word_at(header(), 196), 1u);
}

}  // namespace
