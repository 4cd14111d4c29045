// The NAV/GPS selector driven by the real host: the lever picture from token
// 848, and the one clickable area on both sides of its right edge.
#include <cmath>
#include <limits>

#include "drawing/png.h"
#include "rig.h"

namespace {

constexpr uint32_t source_token = 848;
constexpr uint32_t toggle_event = 0x10347;

::testing::AssertionResult start(Rig& panel, double source)
{
    panel.variables.set(source_token, source);
    return panel.start(module_path("hasketon"));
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
        ASSERT_TRUE(read_bitmaps("hasketon", {{0x1000, &plate}, {0x1500, &down}, {0x1503, &up}}));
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
        Rig panel;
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
    Rig panel;
    ASSERT_TRUE(start(panel, 0.0));
    ASSERT_TRUE(panel.gauge->frame());
    for (const Case& c : cases) {
        int area = -1;
        ASSERT_TRUE(click(panel, c.x, c.y, &area));
        EXPECT_TRUE(sent_only(panel.variables.key_events(), c.sends ? toggle_event : 0)) << c.x << "," << c.y;
        EXPECT_EQ(area, c.sends ? 1 : -1) << c.x << "," << c.y << (c.sends ? ": the child record" : "");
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
        Rig panel;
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
