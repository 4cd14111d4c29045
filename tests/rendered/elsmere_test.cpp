// The autopilot annunciator panel driven by the real host: the lamps as
// drawn, and the events that clicks on the buttons send.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "drawing/png.h"
#include "rig.h"

namespace {

constexpr uint32_t trim_token = 0x78;

struct Lamp {
    const char* label;
    int x, y, w, h;
    uint32_t token;  // 0: the trim lamps
};

// In element order (element 1 .. 10 of the layout).
const Lamp lamps[] = {
    {"AP", 14, 17, 22, 15, 0x67},   {"ATT", 8, 44, 30, 15, 0x6E},   {"HDG", 40, 15, 31, 15, 0x6A},
    {"ALT", 8, 72, 30, 15, 0x6C},   {"YD", 11, 130, 21, 15, 0x72},  {"NAV", 40, 44, 32, 15, 0x69},
    {"APR", 39, 72, 33, 15, 0x70},  {"REV", 39, 102, 31, 15, 0x71}, {"TRIM DN", 74, 9, 32, 26, 0},
    {"TRIM UP", 74, 126, 32, 26, 0},
};
constexpr int ap = 0, hdg = 2, alt = 3, trim_dn = 8, trim_up = 9;

// One gauge on a host of its own.
::testing::AssertionResult start(Rig& panel)
{
    return panel.start(module_path("elsmere"), "kestle");
}

bool amber(uint32_t pixel)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r >= 0xC0 && std::abs(g - r / 2) <= 24 && b <= 32;
}

int amber_pixels(const Canvas& canvas, const Lamp& l)
{
    int n = 0;
    for (int y = l.y; y < l.y + l.h; ++y) {
        for (int x = l.x; x < l.x + l.w; ++x) {
            n += amber(canvas.at(x, y));
        }
    }
    return n;
}

// Which lamps the picture shows lit, as a string of labels, so a failure says it all.
std::string lit_lamps(const Canvas& canvas)
{
    std::string lit;
    for (const Lamp& l : lamps) {
        if (amber_pixels(canvas, l) > 20) {
            lit += (lit.empty() ? "" : ",") + std::string(l.label);
        }
    }
    return lit.empty() ? "none" : lit;
}

void save(const Canvas& canvas, const char* name)
{
    // next to the test program, for a person to look at
    write_png(std::string("elsmere_") + name + ".png", canvas);
}

TEST(ElsmereRendered, AllDark)
{
    Rig panel;
    ASSERT_TRUE(start(panel));
    ASSERT_TRUE(panel.frames(2));
    const Canvas canvas = panel.picture();
    save(canvas, "all_dark");
    EXPECT_EQ(lit_lamps(canvas), "none");
    // a dark lamp is see-through: the window's dark interior shows where it stands
    for (const Lamp& l : lamps) {
        const uint32_t p = canvas.at(l.x + l.w / 2, l.y + l.h / 2);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        EXPECT_TRUE(r < 60 && g < 60 && b < 60 && (r | g | b) != 0) << l.label << ": 0x" << std::hex << p;
    }
}

TEST(ElsmereRendered, ApHdgAltAndTrimUpLit)
{
    Rig panel;
    ASSERT_TRUE(start(panel));
    for (int i : {ap, hdg, alt}) {
        panel.variables.set(lamps[i].token, 1.0);
    }
    panel.variables.set(trim_token, 0.8);
    ASSERT_TRUE(panel.frames(2));
    const Canvas canvas = panel.picture();
    save(canvas, "ap_hdg_alt_trim_up");
    EXPECT_EQ(lit_lamps(canvas), "AP,HDG,ALT,TRIM UP");
}

TEST(ElsmereRendered, EachTokenLightsItsOwnLampOnly)
{
    for (int i = 0; i < 8; ++i) {
        Rig panel;
        ASSERT_TRUE(start(panel));
        panel.variables.set(lamps[i].token, 1.0);
        ASSERT_TRUE(panel.frames(1));
        EXPECT_EQ(lit_lamps(panel.picture()), lamps[i].label) << "token 0x" << std::hex << lamps[i].token;
    }
}

TEST(ElsmereRendered, TrimLampsFollowTheSignOneFrameLate)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double trim;
        const char* first_frame;  // the trim was looked up at install only, before it was set
        const char* second_frame;
    } cases[] = {
        {0.0, "AP", "AP"},
        {-0.0, "AP", "AP"},
        {0.01, "AP", "AP,TRIM UP"},
        {-7.5, "AP", "AP,TRIM DN"},
        {std::numeric_limits<double>::infinity(), "AP", "AP,TRIM UP"},
        {-std::numeric_limits<double>::infinity(), "AP", "AP,TRIM DN"},
        {nan, "AP", "AP,TRIM DN"},
    };
    for (const Case& c : cases) {
        Rig panel;
        ASSERT_TRUE(start(panel));
        panel.variables.set(lamps[ap].token, 1.0);
        panel.variables.set(trim_token, c.trim);
        ASSERT_TRUE(panel.frames(1));
        EXPECT_EQ(lit_lamps(panel.picture()), c.first_frame) << "trim " << c.trim << ", first frame";
        ASSERT_TRUE(panel.frames(1));
        EXPECT_EQ(lit_lamps(panel.picture()), c.second_frame) << "trim " << c.trim << ", second frame";
    }
}

TEST(ElsmereRendered, ActiveFailureDarkensEveryLamp)
{
    Rig panel;
    ASSERT_TRUE(start(panel));
    for (int i = 0; i < 8; ++i) {
        panel.variables.set(lamps[i].token, 1.0);
    }
    panel.variables.set(trim_token, 1.0);
    ASSERT_TRUE(panel.frames(2));
    EXPECT_EQ(lit_lamps(panel.picture()), "AP,ATT,HDG,ALT,YD,NAV,APR,REV,TRIM UP");
    panel.failures.set(1, true);
    ASSERT_TRUE(panel.frames(1));
    EXPECT_EQ(lit_lamps(panel.picture()), "none");
}

// ---------------------------------------------------------------- clicks

struct ClickCase {
    const char* where;
    int x, y;
    uint32_t event;  // 0: nothing is sent
};

const ClickCase clicks[] = {
    // the twelve faces, at their centres
    {"ON", 143, 42, 0x10100},
    {"HDG", 195, 42, 0x10106},
    {"NAV", 247, 42, 0x100C1},
    {"APR", 299, 42, 0x100BC},
    {"REV", 351, 42, 0x100C0},
    {"DN", 403, 42, 0x10167},
    {"OFF", 143, 94, 0x100FF},
    {"TST", 195, 94, 0},
    {"ATT", 247, 94, 0x100BA},
    {"YD", 299, 94, 0x10101},
    {"ALT", 351, 94, 0x10107},
    {"UP", 403, 94, 0x10166},
    // the boxes are exact, off the grid: APR from x 280, YD from 281, REV from 332, ALT from 334
    {"APR left edge", 280, 25, 0x100BC},
    {"left of APR", 279, 25, 0},
    {"YD left edge", 281, 77, 0x10101},
    {"left of YD", 280, 77, 0},
    {"REV left edge", 332, 60, 0x100C0},
    {"ALT left edge", 334, 112, 0x10107},
    {"left of ALT", 333, 100, 0},
    {"UP bottom right", 418, 112, 0x10166},
    {"below UP", 418, 113, 0},
    {"ON top left", 125, 25, 0x10100},
    {"above ON", 125, 24, 0},
    // outside every button: the parent alone
    {"annunciator window", 57, 80, 0},
    {"between the rows", 143, 69, 0},
    {"TST box corner", 176, 77, 0},
    {"lower right corner", 436, 157, 0},
};

TEST(ElsmereRendered, ClicksSendTheButtonsEventsAndNothingElse)
{
    Rig panel;
    ASSERT_TRUE(start(panel));
    ASSERT_TRUE(panel.frames(1));
    EXPECT_EQ(panel.gauge->mouse().help_id(), 0xA013u);
    const Canvas before = panel.picture();
    const std::vector<std::string> services = panel.gauge->service_log();
    for (const ClickCase& c : clicks) {
        ASSERT_TRUE(click(panel, c.x, c.y)) << c.where;
        EXPECT_TRUE(sent_only(panel.variables.key_events(), c.event)) << c.where;
    }
    // the host sent the events itself: no module code ran, and no lamp changed
    EXPECT_EQ(panel.gauge->service_log(), services);
    ASSERT_TRUE(panel.frames(1));
    const Canvas after = panel.picture();
    EXPECT_EQ(after.pixels, before.pixels);
}

}  // namespace
