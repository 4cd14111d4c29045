// The flaps indicator driven by the real host: which face and needle show,
// where the needle points, and that clicks do nothing.
#include <cmath>
#include <limits>

#include "drawing/png.h"
#include "rig.h"

namespace {

constexpr uint32_t flap_token = 0x148;
constexpr uint32_t first_enable_token = 0x0A;
constexpr uint32_t second_enable_token = 0x301;
constexpr double pivot_x = 151.5;
constexpr double pivot_y = 151.5;

// Installed, with the variables set before the first update.
::testing::AssertionResult start(Rig& panel, double flap, double first_enable, double second_enable)
{
    panel.variables.set(flap_token, flap);
    panel.variables.set(first_enable_token, first_enable);
    panel.variables.set(second_enable_token, second_enable);
    return panel.start(module_path("greythorn"));
}

int brightness(uint32_t pixel)
{
    return (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3;
}

// The needle is light along the whole line from the hub toward the mark.
::testing::AssertionResult needle_points_at(const Canvas& canvas, int mark_x, int mark_y)
{
    const double dx = mark_x + 0.5 - pivot_x;
    const double dy = mark_y + 0.5 - pivot_y;
    const double length = std::hypot(dx, dy);
    for (double r = 20; r <= 112; r += 4) {
        const int x = static_cast<int>(std::floor(pivot_x + dx / length * r));
        const int y = static_cast<int>(std::floor(pivot_y + dy / length * r));
        if (brightness(canvas.at(x, y)) < 170) {
            return ::testing::AssertionFailure()
                   << "no needle at " << x << "," << y << " (radius " << r << ") toward " << mark_x << ","
                   << mark_y << ": 0x" << std::hex << canvas.at(x, y);
        }
    }
    return ::testing::AssertionSuccess();
}

struct Mark {
    int x, y;
};
const Mark ret = {222, 56}, two = {268, 135}, ten = {248, 222}, twenty_five = {177, 268}, down_40 = {89, 255};

// Every shown value lands on its mark; out-of-range values on the end marks.
TEST(GreythornRendered, NeedlePointsAtTheMarkOfItsValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double flap;
        Mark mark;
    } cases[] = {
        {0.0, ret},       {4095.0, two},       {8190.0, ten}, {12285.0, twenty_five}, {16383.0, down_40},
        {40000.0, down_40}, {-300.0, ret},     {nan, ret},
    };
    for (bool enabled : {true, false}) {
        for (const Case& c : cases) {
            Rig panel;
            ASSERT_TRUE(start(panel, c.flap, enabled ? 1.0 : 0.0, 1.0));
            Canvas canvas;
            ASSERT_TRUE(settle_and_draw(panel, canvas, 200));
            EXPECT_TRUE(needle_points_at(canvas, c.mark.x, c.mark.y))
                << "flap " << c.flap << (enabled ? ", enabled" : ", not enabled");
            EXPECT_TRUE(panel.gauge->kill());
        }
    }
}

// Enabled: the lit dial image covers the face; otherwise the unlit face of
// the background shows. Pixels of the face away from marks and needle tell
// which, and the needle is at the 10 degree mark in both.
TEST(GreythornRendered, EnabledShowsTheDialImageAndNotEnabledTheBareFace)
{
    BitmapResource face, dial;
    ASSERT_TRUE(read_bitmaps("greythorn", {{0x1000, &face}, {0x1200, &dial}}));
    ASSERT_FALSE(face.indices.empty());
    ASSERT_FALSE(dial.indices.empty());
    // plain face, clear of marks, labels and the needle at 10 degrees
    const Mark plain[] = {{110, 200}, {200, 120}, {151, 220}, {90, 140}};

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double first, second;
        bool enabled;
    } cases[] = {
        {"enabled", 1.0, 1.0, true},
        {"enabled by negative values", -2.0, -0.5, true},
        {"first off", 0.0, 1.0, false},
        {"second off", 1.0, 0.0, false},
        {"first NaN", nan, 1.0, false},
        {"second NaN", 1.0, nan, false},
    };
    for (const Case& c : cases) {
        Rig panel;
        ASSERT_TRUE(start(panel, 8190.0, c.first, c.second)) << c.name;
        Canvas canvas;
        ASSERT_TRUE(settle_and_draw(panel, canvas, 200)) << c.name;
        for (Mark p : plain) {
            const uint32_t want = c.enabled ? rgb_of(dial.colour_at(p.x - 21, p.y - 21)) : rgb_of(face.colour_at(p.x, p.y));
            EXPECT_EQ(canvas.at(p.x, p.y) & 0xFFFFFF, want) << c.name << " at " << p.x << "," << p.y;
        }
        EXPECT_TRUE(needle_points_at(canvas, ten.x, ten.y)) << c.name;
        // the bezel and corners are the background's in both states
        EXPECT_EQ(canvas.at(2, 2) & 0xFFFFFF, rgb_of(face.colour_at(2, 2))) << c.name;
        write_png(std::string("greythorn_") + (c.enabled ? "enabled" : "not_enabled") + ".png", canvas);
        EXPECT_TRUE(panel.gauge->kill());
    }
}

// Enables switched between frames take effect at the next frame.
TEST(GreythornRendered, VisibilityFollowsTheEnablesFrameByFrame)
{
    Rig panel;
    ASSERT_TRUE(start(panel, 12285.0, 1.0, 1.0));
    Canvas canvas;
    ASSERT_TRUE(settle_and_draw(panel, canvas, 200));
    const uint32_t lit = canvas.at(110, 200);
    panel.variables.set(second_enable_token, 0.0);
    ASSERT_TRUE(settle_and_draw(panel, canvas, 200));
    const uint32_t unlit = canvas.at(110, 200);
    EXPECT_NE(lit, unlit);
    EXPECT_TRUE(needle_points_at(canvas, twenty_five.x, twenty_five.y));
    panel.variables.set(second_enable_token, 3.0);
    ASSERT_TRUE(settle_and_draw(panel, canvas, 200));
    EXPECT_EQ(canvas.at(110, 200), lit);
    EXPECT_TRUE(panel.gauge->kill());
}

TEST(GreythornRendered, ClicksSendNothing)
{
    Rig panel;
    ASSERT_TRUE(start(panel, 0.0, 1.0, 1.0));
    ASSERT_TRUE(panel.gauge->frame());
    EXPECT_TRUE(panel.gauge->mouse().live);
    for (Mark p : {Mark{0, 0}, Mark{151, 151}, Mark{305, 301}, Mark{222, 56}}) {
        int area = 123;
        EXPECT_TRUE(panel.gauge->click(p.x, p.y, &area));
        EXPECT_EQ(area, -1) << p.x << "," << p.y;
    }
    EXPECT_TRUE(panel.variables.key_events().empty());
    EXPECT_TRUE(panel.gauge->kill());
    EXPECT_FALSE(panel.gauge->mouse().live);
}

}  // namespace
