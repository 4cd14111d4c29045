// The DME indicator driven by the real host: clicks in and around its three
// areas, the knob pictures and readouts as drawn.
#include <string>

#include "drawing/png.h"
#include "rig.h"

namespace {

constexpr uint32_t distance_token = 31;
constexpr uint32_t speed_token = 32;
constexpr uint32_t normal_event = 0x1012A;
constexpr uint32_t hold_event = 0x1012F;

// Elements in layout order: the face, then its five children.
constexpr int distance_readout = 1, speed_time_readout = 2;

// Which picture a knob shows, compared pixel for pixel with the bitmaps.
enum class Knob { painted, kts, off, hold, mixed };

void PrintTo(Knob knob, std::ostream* out)
{
    const char* const names[] = {"the painted knob", "the KTS knob", "the OFF knob", "the HOLD knob", "a mixture"};
    *out << names[static_cast<int>(knob)];
}

// One DME on a host of its own.
::testing::AssertionResult start(Rig& dme, double miles, double knots)
{
    dme.variables.set(distance_token, miles);
    dme.variables.set(speed_token, knots);
    return dme.start(module_path("bellhurst"), "Velden DME 1");
}

// One frame, then the picture.
Canvas picture(Rig& dme)
{
    Canvas canvas;
    EXPECT_TRUE(frame_and_draw(dme, canvas));
    return canvas;
}

std::string text(const Rig& dme, int element)
{
    return dme.gauge->state(element).shown_text;
}

class BellhurstRendered : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(read_bitmaps("bellhurst", {{0x1000, &face}, {0x2000, &kts}, {0x2003, &off}, {0x2006, &hold}}));
    }

    // Does the 31 x 31 square at (x, y) show this picture over the face?
    static bool shows(const Canvas& canvas, int x0, int y0, const BitmapResource* picture)
    {
        for (int y = 0; y < 31; ++y) {
            for (int x = 0; x < 31; ++x) {
                const bool see_through = !picture || picture->index_at(x, y) == 0;
                const uint32_t want = see_through ? rgb_of(face.colour_at(x0 + x, y0 + y))
                                                  : rgb_of(picture->colour_at(x, y));
                if ((canvas.at(x0 + x, y0 + y) & 0xFFFFFF) != want) {
                    return false;
                }
            }
        }
        return true;
    }

    static Knob mode_knob(const Canvas& canvas)
    {
        const bool painted = shows(canvas, 147, 154, nullptr);
        const bool k = shows(canvas, 147, 154, &kts);
        const bool o = shows(canvas, 147, 154, &off);
        return painted + k + o != 1 ? Knob::mixed : painted ? Knob::painted : k ? Knob::kts : Knob::off;
    }

    static Knob hold_knob(const Canvas& canvas)
    {
        const bool painted = shows(canvas, 35, 153, nullptr);
        const bool h = shows(canvas, 35, 153, &hold);
        return painted == h ? Knob::mixed : painted ? Knob::painted : Knob::hold;
    }

    // Pixels of the readout colour (orange, 255,128,0, allowing for smoothing)
    // in an 80 x 30 text box.
    static int orange_pixels(const Canvas& canvas, int x0, int y0)
    {
        int count = 0;
        for (int y = y0; y < y0 + 30; ++y) {
            for (int x = x0; x < x0 + 80; ++x) {
                const uint32_t c = canvas.at(x, y);
                const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                count += r > 160 && g > 60 && g < 160 && b < 60;
            }
        }
        return count;
    }

    static inline BitmapResource face, kts, off, hold;
};

// From MIN and NORM, one click at a pixel: which area the host matches, the
// event it leads to, and the knob pictures drawn afterwards. Row 175 lies
// between the mode and OFF areas and belongs to neither.
TEST_F(BellhurstRendered, ClicksInEachAreaInTheGapRowAndOutside)
{
    ASSERT_FALSE(face.indices.empty());
    const uint32_t none = 0;
    struct Case {
        int x, y;
        int area;  // record index, -1 for none
        uint32_t event;
        Knob mode, hold_position;
    } cases[] = {
        {150, 160, 1, normal_event, Knob::kts, Knob::painted},  // mode area: MIN -> KTS
        {120, 150, 1, normal_event, Knob::kts, Knob::painted},
        {175, 174, 1, normal_event, Knob::kts, Knob::painted},
        {150, 175, -1, none, Knob::painted, Knob::painted},     // the gap row
        {120, 175, -1, none, Knob::painted, Knob::painted},
        {175, 175, -1, none, Knob::painted, Knob::painted},
        {130, 182, 2, none, Knob::off, Knob::painted},          // OFF area
        {120, 176, 2, none, Knob::off, Knob::painted},
        {175, 187, 2, none, Knob::off, Knob::painted},
        {50, 168, 3, hold_event, Knob::painted, Knob::hold},    // HOLD/NORM area: NORM -> HOLD
        {36, 154, 3, hold_event, Knob::painted, Knob::hold},
        {65, 183, 3, hold_event, Knob::painted, Knob::hold},
        {150, 149, -1, none, Knob::painted, Knob::painted},     // just outside an area
        {150, 188, -1, none, Knob::painted, Knob::painted},
        {119, 160, -1, none, Knob::painted, Knob::painted},
        {176, 160, -1, none, Knob::painted, Knob::painted},
        {35, 168, -1, none, Knob::painted, Knob::painted},
        {66, 168, -1, none, Knob::painted, Knob::painted},
        {50, 153, -1, none, Knob::painted, Knob::painted},
        {50, 184, -1, none, Knob::painted, Knob::painted},
        {5, 5, -1, none, Knob::painted, Knob::painted},         // the face: bezel, TEST lamp, legend
        {184, 42, -1, none, Knob::painted, Knob::painted},
        {106, 91, -1, none, Knob::painted, Knob::painted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "click at " << c.x << "," << c.y);
        Rig dme;
        ASSERT_TRUE(start(dme, 7.4, 120.0));
        picture(dme);
        int area = -2;
        ASSERT_TRUE(click(dme, 150, 160, &area));  // OFF -> MIN
        ASSERT_EQ(area, 1);

        ASSERT_TRUE(click(dme, c.x, c.y, &area));
        EXPECT_EQ(area, c.area);
        EXPECT_TRUE(sent_only(dme.variables.key_events(), c.event));
        const Canvas canvas = picture(dme);
        EXPECT_EQ(mode_knob(canvas), c.mode);
        EXPECT_EQ(hold_knob(canvas), c.hold_position);
        EXPECT_TRUE(dme.gauge->kill()) << dme.gauge->error();
    }
}

// Clicking round the switches through the host: the pictures, readouts and
// events at every step, as the switches' table has them.
TEST_F(BellhurstRendered, ClickingThroughTheSwitches)
{
    Rig dme;
    ASSERT_TRUE(start(dme, 45.8, 180.9));
    struct Step {
        int x, y;  // (0,0): no click, just the load state
        Knob mode, hold_position;
        const char* distance;
        const char* speed_time;
        uint32_t event;  // 0: none
    } steps[] = {
        {0, 0, Knob::off, Knob::painted, "", "", 0},
        {50, 168, Knob::off, Knob::hold, "", "", normal_event},           // HOLD while OFF
        {150, 160, Knob::painted, Knob::hold, "45.8", " 15", hold_event},  // MIN
        {150, 160, Knob::kts, Knob::hold, "45.8", "180", hold_event},      // KTS
        {50, 168, Knob::kts, Knob::painted, "45.8", "180", 0},             // NORM: no event
        {150, 160, Knob::painted, Knob::painted, "45.8", " 15", normal_event},
        {130, 182, Knob::off, Knob::painted, "", "", 0},                   // OFF
        {130, 182, Knob::off, Knob::painted, "", "", 0},                   // OFF again: nothing
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << n++);
        dme.variables.clear_key_events();
        if (s.x != 0) {
            int area = -1;
            ASSERT_TRUE(click(dme, s.x, s.y, &area));
        }
        const Canvas canvas = picture(dme);
        EXPECT_EQ(mode_knob(canvas), s.mode);
        EXPECT_EQ(hold_knob(canvas), s.hold_position);
        EXPECT_EQ(text(dme, distance_readout), s.distance);
        EXPECT_EQ(text(dme, speed_time_readout), s.speed_time);
        EXPECT_TRUE(sent_only(dme.variables.key_events(), s.event));
    }
    EXPECT_TRUE(dme.gauge->kill()) << dme.gauge->error();
}

// KTS as a pilot sees it: the KTS knob over the painted one, the distance
// and the ground speed in orange in their windows. OFF leaves both blank.
TEST_F(BellhurstRendered, KtsShowsItsKnobAndBothReadouts)
{
    Rig dme;
    ASSERT_TRUE(start(dme, 123.45, 180.9));
    const Canvas off_picture = picture(dme);
    EXPECT_EQ(orange_pixels(off_picture, 71, 46), 0);
    EXPECT_EQ(orange_pixels(off_picture, 71, 108), 0);
    write_png("bellhurst_off.png", off_picture);

    int area = -1;
    ASSERT_TRUE(click(dme, 150, 160, &area));
    ASSERT_TRUE(click(dme, 150, 160, &area));
    const Canvas canvas = picture(dme);
    write_png("bellhurst_kts.png", canvas);
    EXPECT_EQ(mode_knob(canvas), Knob::kts);
    EXPECT_EQ(hold_knob(canvas), Knob::painted);
    EXPECT_EQ(text(dme, distance_readout), "123.") << "cut to the four characters the box holds";
    EXPECT_EQ(text(dme, speed_time_readout), "180");
    EXPECT_GT(orange_pixels(canvas, 71, 46), 40) << "distance drawn";
    EXPECT_GT(orange_pixels(canvas, 71, 108), 30) << "ground speed drawn";
    // the text stays inside its box: no orange on the window rim round it
    for (int x = 57; x < 156; ++x) {
        for (int y : {43, 44, 76, 77}) {
            const uint32_t c = canvas.at(x, y);
            EXPECT_FALSE(((c >> 16) & 0xFF) > 160 && (c & 0xFF) < 60) << x << "," << y;
        }
    }

    // a new speed shows at the next frame, and in MIN it becomes the time
    dme.variables.set(speed_token, 95.0);
    picture(dme);
    EXPECT_EQ(text(dme, speed_time_readout), " 95");
    ASSERT_TRUE(click(dme, 150, 160, &area));
    const Canvas min_picture = picture(dme);
    write_png("bellhurst_min.png", min_picture);
    EXPECT_EQ(mode_knob(min_picture), Knob::painted);
    EXPECT_EQ(text(dme, speed_time_readout), " 17") << "123 miles at 95 knots: 77 minutes";
    EXPECT_TRUE(dme.gauge->kill()) << dme.gauge->error();
}

// The time readout relies on the host evaluating the distance first within
// each frame: a new distance and speed together give the time of the new pair.
TEST_F(BellhurstRendered, TheTimeUsesTheSameFramesDistance)
{
    Rig dme;
    ASSERT_TRUE(start(dme, 95.0, 60.0));
    int area = -1;
    ASSERT_TRUE(click(dme, 150, 160, &area));  // MIN
    picture(dme);
    EXPECT_EQ(text(dme, speed_time_readout), " 35");
    dme.variables.set(distance_token, 200.0);
    dme.variables.set(speed_token, 100.0);
    picture(dme);
    EXPECT_EQ(text(dme, speed_time_readout), "  0") << "95 miles from the frame before would give 57";
    dme.variables.set(speed_token, 0.5);
    picture(dme);
    EXPECT_EQ(text(dme, speed_time_readout), "---");
    EXPECT_TRUE(dme.gauge->kill()) << dme.gauge->error();
}

}  // namespace
