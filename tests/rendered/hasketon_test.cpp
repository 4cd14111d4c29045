// The NAV/GPS selector driven by the real host: the lever picture from token
// 848, and the one clickable area on both sides of its right edge.
#include <cmath>
#include <limits>
#include <memory>

#include "error.h"
#include "gauge.h"
#include "loader.h"
#include "module_harness.h"
#include "png.h"
#include "services.h"

namespace {

constexpr uint32_t source_token = 848;
constexpr uint32_t toggle_event = 0x10347;

struct HasketonPanel {
    std::unique_ptr<Module> module;
    Variables variables;
    Failures failures;
    std::unique_ptr<Gauge> gauge;
};

::testing::AssertionResult start(HasketonPanel& panel, double source)
{
    try {
        panel.module = Module::open(module_path("hasketon"));
        panel.variables.set(source_token, source);
        panel.gauge = std::make_unique<Gauge>(*panel.module, panel.module->find_gauge(""), panel.variables,
                                              panel.failures);
        panel.module->connect(host_services());
    } catch (const HostError& e) {
        return ::testing::AssertionFailure() << e.what();
    }
    if (!panel.gauge->install()) {
        return ::testing::AssertionFailure() << panel.gauge->error();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult frame_and_draw(HasketonPanel& panel, Canvas& canvas)
{
    Gauge& g = *panel.gauge;
    if (!g.frame()) {
        return ::testing::AssertionFailure() << g.error();
    }
    canvas = Canvas(g.size().cx, g.size().cy);
    if (!g.draw(canvas, 0, 0)) {
        return ::testing::AssertionFailure() << "nothing drawn: " << g.error();
    }
    return ::testing::AssertionSuccess();
}

uint32_t rgb_of(RGBQUAD c)
{
    return (uint32_t(c.rgbRed) << 16) | (uint32_t(c.rgbGreen) << 8) | c.rgbBlue;
}

// Which switch image the canvas shows at (0,6), pixel for pixel: 0x1500,
// 0x1503, or 0 for neither.
uint32_t switch_shown(const Canvas& canvas, const BitmapResource& plate, const BitmapResource& down,
                      const BitmapResource& up)
{
    for (const auto* image : {&down, &up}) {
        bool same = true;
        for (int y = 0; y < 60 && same; ++y) {
            for (int x = 0; x < 25 && same; ++x) {
                // see-through pixels show the plate
                const uint32_t want =
                    image->index_at(x, y) == 0 ? rgb_of(plate.colour_at(x, y + 6)) : rgb_of(image->colour_at(x, y));
                same = (canvas.at(x, y + 6) & 0xFFFFFF) == want;
            }
        }
        if (same) {
            return image == &down ? 0x1500 : 0x1503;
        }
    }
    return 0;
}

class HasketonRendered : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        HMODULE module = LoadLibraryA(module_path("hasketon").c_str());
        ASSERT_NE(module, nullptr);
        plate = bitmap_resource(module, 0x1000);
        down = bitmap_resource(module, 0x1500);
        up = bitmap_resource(module, 0x1503);
        FreeLibrary(module);
    }
    static inline BitmapResource plate, down, up;
};

// 0 (and NaN) is NAV, lever up; any other number is GPS, lever down.
TEST_F(HasketonRendered, LeverFollowsToken848)
{
    ASSERT_FALSE(up.indices.empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double source;
        uint32_t image;
    } cases[] = {{0.0, 0x1503}, {1.0, 0x1500}, {-1.0, 0x1500}, {nan, 0x1503}, {0.25, 0x1500}, {-0.0, 0x1503}};
    for (const Case& c : cases) {
        HasketonPanel panel;
        ASSERT_TRUE(start(panel, c.source));
        Canvas canvas;
        ASSERT_TRUE(frame_and_draw(panel, canvas));
        EXPECT_EQ(switch_shown(canvas, plate, down, up), c.image) << "token 848 = " << c.source;
        // the plate's labels around the switch, as the plate bitmap has them
        for (auto [x, y] : {std::pair{40, 7}, {40, 66}, {30, 37}, {54, 73}, {10, 2}, {10, 70}}) {
            EXPECT_EQ(canvas.at(x, y) & 0xFFFFFF, rgb_of(plate.colour_at(x, y))) << x << "," << y;
        }
        if (c.source == 0.0 && !std::signbit(c.source)) {
            write_png("hasketon_nav.png", canvas);
        } else if (c.source == 1.0) {
            write_png("hasketon_gps.png", canvas);
        }
        EXPECT_TRUE(panel.gauge->kill());
    }
}

// The area is columns 0 to 36 over every row: x 36 sends the event once,
// x 37 sends nothing.
TEST_F(HasketonRendered, ClicksOnBothSidesOfTheAreasRightEdge)
{
    struct Case {
        int x, y;
        bool sends;
    } cases[] = {
        {36, 37, true}, {37, 37, false}, {36, 0, true},  {37, 0, false},  {36, 73, true}, {37, 73, false},
        {0, 0, true},   {0, 73, true},   {12, 30, true}, {30, 7, true},   {54, 37, false}, {45, 66, false},
    };
    HasketonPanel panel;
    ASSERT_TRUE(start(panel, 0.0));
    ASSERT_TRUE(panel.gauge->frame());
    for (const Case& c : cases) {
        panel.variables.clear_key_events();
        int area = -1;
        ASSERT_TRUE(panel.gauge->click(c.x, c.y, &area));
        if (c.sends) {
            ASSERT_EQ(panel.variables.key_events().size(), 1u) << c.x << "," << c.y;
            EXPECT_EQ(panel.variables.key_events()[0].id, toggle_event);
            EXPECT_EQ(panel.variables.key_events()[0].value, 0u);
            EXPECT_EQ(area, 1) << "the child record";
        } else {
            EXPECT_TRUE(panel.variables.key_events().empty()) << c.x << "," << c.y;
            EXPECT_EQ(area, -1);
        }
        ASSERT_TRUE(panel.gauge->frame());
    }
    EXPECT_TRUE(panel.gauge->kill());
}

// The picture follows the variable, not the click: a simulator that toggles
// token 848 on the event flips the lever at the next frame; one that ignores
// it leaves the lever where it was.
TEST_F(HasketonRendered, PictureChangesOnlyWhenTheVariableDoes)
{
    for (bool simulator_toggles : {true, false}) {
        HasketonPanel panel;
        ASSERT_TRUE(start(panel, 0.0));
        if (simulator_toggles) {
            panel.variables.key_event_sink = [&panel](const KeyEvent& e) {
                if (e.id == toggle_event) {
                    panel.variables.set(source_token, panel.variables.get(source_token) == 0.0 ? 1.0 : 0.0);
                }
            };
        }
        Canvas canvas;
        ASSERT_TRUE(frame_and_draw(panel, canvas));
        EXPECT_EQ(switch_shown(canvas, plate, down, up), 0x1503u);
        ASSERT_TRUE(panel.gauge->click(20, 40));
        ASSERT_TRUE(frame_and_draw(panel, canvas));
        EXPECT_EQ(switch_shown(canvas, plate, down, up), simulator_toggles ? 0x1500u : 0x1503u);
        ASSERT_TRUE(panel.gauge->click(20, 40));
        ASSERT_TRUE(frame_and_draw(panel, canvas));
        EXPECT_EQ(switch_shown(canvas, plate, down, up), 0x1503u);
        EXPECT_EQ(panel.variables.key_events().size(), 2u);
        EXPECT_TRUE(panel.gauge->kill());
    }
}

}  // namespace
