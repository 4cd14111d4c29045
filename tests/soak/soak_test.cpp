// The soak's checks on the shipped panel through the real modules: quiet on
// the gauges as they are, even at NaN, infinities and signed zeros, and each
// one reports a picture made wrong behind the host's back through the
// module's records. The DME model against the gauge's worked examples and
// the real gauge, the memory meter against allocations it must see, a short
// soak that reaches every area, and the command line's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>

#include "rules/bellhurst.h"
#include "commands/commands.h"
#include "rules/elsmere.h"
#include "base/error.h"
#include "runtime/gauge.h"
#include "rules/greythorn.h"
#include "rules/hasketon.h"
#include "module_harness.h"
#include "panel/panel.h"
#include "rules/rules_table.h"
#include "panel/simulator.h"
#include "stress/soak.h"
#include "stress/soak_checks.h"
#include "stress/soak_memory.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

std::unique_ptr<Panel> shipped_panel()
{
    return Panel::load(PANEL_FILE, MODULE_DIR);
}

// The pointer leads into the gauge's own layout, so a write through it changes what the checks
// read without the host having taken part.
ElementHeader* record(Panel& p, int gauge, int element)
{
    return p.gauges()[gauge].gauge->layout().elements[element].record;
}

// The panel pixel over the centre of a mouse record of a 1:1 gauge.
void centre_of(Panel& p, int gauge, int area, int& x, int& y)
{
    const PanelGauge& g = p.gauges()[gauge];
    const PixelBox& b = g.gauge->mouse().records[area]->relative_box;
    // Gauge offset, box offset and half the box are added as they are, which holds because the
    // scale is 1. A gauge at x = 100 with a box at 20 that is 15 wide gives 100 + 20 + 7 = 127.
    x = g.x + b.x + b.width / 2;
    y = g.y + b.y + b.height / 2;
}

// The rules' own checks of one kind on the panel, or null.
template <class Own>
Own* own_rules(const SoakRules& rules)
{
    for (const auto& o : rules.own) {
        // The first object of the wanted type wins. The pointer is borrowed: `rules` keeps the
        // object and must outlive every use of it.
        if (auto* found = dynamic_cast<Own*>(o.get())) return found;
    }
    return nullptr;
}

// Where the checked elements are: gauge index in the panel, element index
// in the gauge, as the gauges' rules found them.
struct SoakElements {
    // An index stays at -1 when the panel's rules hold no check of that kind. SoakChecks::SetUp
    // refuses to go on if a gauge index is still negative, since the helpers use them as
    // subscripts unchecked.
    int dme = -1, dme_kts = -1, dme_off = -1, dme_hold = -1, dme_distance = -1, dme_speed = -1;
    int flaps = -1, flaps_dial = -1, flaps_first = -1, flaps_second = -1;
    int autopilot = -1, trim_down = -1, trim_up = -1;
    int nav = -1, nav_switch = -1;
};

// The indices are copied from the rules' own checks instead of being written down here, so the
// tests follow the panel if its gauges or elements change places.
SoakElements elements_of(const SoakRules& rules)
{
    SoakElements el;
    if (const DmeSoak* d = own_rules<DmeSoak>(rules)) {
        el.dme = d->gauge, el.dme_kts = d->kts, el.dme_off = d->off, el.dme_hold = d->hold;
        el.dme_distance = d->distance, el.dme_speed = d->speed;
    }
    if (const FlapsSoak* f = own_rules<FlapsSoak>(rules)) {
        el.flaps = f->gauge, el.flaps_dial = f->dial, el.flaps_first = f->first, el.flaps_second = f->second;
    }
    if (const TrimLampsSoak* t = own_rules<TrimLampsSoak>(rules)) {
        el.autopilot = t->gauge, el.trim_down = t->trim_down, el.trim_up = t->trim_up;
    }
    if (const NavSourceSoak* n = own_rules<NavSourceSoak>(rules)) {
        el.nav = n->gauge, el.nav_switch = n->lever;
    }
    return el;
}

// Every line gets its own newline, the last one too. WrongPictures depends on that to tell one
// reported fault from several.
std::string joined(const SoakReport& r)
{
    std::string text;
    for (const std::string& l : r.lines) text += l + "\n";
    return text;
}

// Gives each test a newly loaded panel with its rules, so a record broken in one test is not
// carried along in the fixture of the next. The usual order is run(), then check(); click_dme()
// judges a click without needing a frame of its own.
class SoakChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel = shipped_panel();
        std::vector<std::string> problems;
        rules = soak_rules(*panel, gauge_rule_table(), problems);
        ASSERT_TRUE(problems.empty()) << problems.front();
        el = elements_of(rules);
        dme = own_rules<DmeSoak>(rules);
        ASSERT_NE(dme, nullptr);
        ASSERT_GE(el.dme, 0);
        ASSERT_GE(el.flaps, 0);
        ASSERT_GE(el.autopilot, 0);
        ASSERT_GE(el.nav, 0);
    }

    // Sets the variables, runs the frames, then checks.
    void run(const std::vector<std::pair<uint32_t, double>>& sets, int frames = 2)
    {
        // Variables keep their values between calls, so run({}, n) simply goes on with the last
        // ones. A failed ASSERT in here leaves run() alone; the calling test continues.
        for (auto [token, value] : sets) panel->variables().set(token, value);
        for (int f = 0; f < frames; ++f) {
            // The rules come before the panel in each frame, the same order FixtureSoak::run
            // keeps.
            rules.before_frame(*panel);
            ASSERT_TRUE(panel->frame()) << panel->error();
        }
        // The canvas is dropped on return. What matters is that drawing succeeds; the checks that
        // follow read the panel, not these pixels.
        Canvas canvas;
        ASSERT_TRUE(panel->draw(canvas)) << panel->error();
    }

    SoakReport check()
    {
        // A new report for each call, so its counts belong to one round of checks and can be
        // compared with exact numbers.
        SoakReport report;
        check_frame(*panel, rules, report, "frame");
        return report;
    }

    // One click at the centre of a DME area, checked against the model.
    SoakReport click_dme(int area)
    {
        int x, y;
        centre_of(*panel, el.dme, area, x, y);
        panel->variables().clear_key_events();
        PanelClick c;
        EXPECT_TRUE(panel->click(x, y, &c)) << panel->error();
        SoakReport report;
        // The background position is taken from the click's own result, so the aim agrees with it
        // by construction. What is really tested is the gauge that was hit, the area, the events
        // and the knobs; WrongClicks covers a position that disagrees.
        ClickAim aim{el.dme, c.background_x, c.background_y};
        check_click(*panel, rules, c, aim, panel->variables().key_events(), report, "click");
        return report;
    }

    // Members are destroyed from the bottom up, so the rules go before the panel they were made
    // from. `dme` points into `rules.own` and is good only while `rules` holds the same set.
    std::unique_ptr<Panel> panel;
    SoakRules rules;
    SoakElements el;
    DmeSoak* dme = nullptr;
};

// ------------------------------------------------------------ quiet on the real gauges

struct Inputs {
    const char* name;
    double enable_a, enable_b, nav, trim;
};

// Both gtest bases are needed: SoakChecks brings the panel and its rules, WithParamInterface the
// row from the table.
class QuietOnTheGauges : public SoakChecks, public ::testing::WithParamInterface<Inputs> {};

TEST_P(QuietOnTheGauges, NoFailureAndEveryCheckMade)
{
    const Inputs& in = GetParam();
    // `trim` feeds five variables at once, 0x148 with a factor of 1e6: 0.5 arrives there as
    // 500000, and the row with 1e308 overflows to infinity. NaN and -0.0 come through the
    // multiplication as they are.
    run({{token_flaps_power, in.enable_a}, {token_flaps_enabled, in.enable_b}, {token_nav_source, in.nav},
         {0x78, in.trim}, {0x148, in.trim * 1e6}, {61, in.trim}, {31, in.trim}, {32, in.trim}});
    SoakReport r = check();
    // Zero failures would also be the result of checks that did not run, so the number of checks
    // is pinned too: 27, the same for every row, which means a NaN or an infinity must not make a
    // check step aside.
    EXPECT_EQ(r.failures, 0u) << joined(r);
    // 8 gauges, 3 knobs, 2 blank readouts, 2 flaps, trim, NAV/GPS, 3 texts, 7 needles.
    EXPECT_EQ(r.checks, 8u + 3 + 2 + 2 + 1 + 1 + 3 + 7);
}

// The row's name becomes part of the test's name, so names must be unique and keep to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, QuietOnTheGauges,
                         ::testing::Values(Inputs{"enabled", 1, 1, 0, 0.5}, Inputs{"one_off", 1, 0, 1, -0.5},
                                           Inputs{"negative_enables", -3, -1e300, -2, -inf},
                                           Inputs{"nan", nan, 1, nan, nan}, Inputs{"second_nan", 1, nan, inf, inf},
                                           Inputs{"negative_zero", -0.0, 1, -0.0, -0.0},
                                           Inputs{"huge", 1e308, inf, -1e308, 1e308}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ wrong pictures are reported

struct Tamper {
    const char* name;
    // Applied before the frames run. An empty list leaves the variables as the panel was loaded
    // with them.
    std::vector<std::pair<uint32_t, double>> sets;
    // Breaks one picture behind the host's back after the frames ran (or,
    // with `before_frames`, before them); restore puts it right.
    void (*breaks)(Panel&, const SoakElements&);
    void (*restore)(Panel&, const SoakElements&);
    // True where a callback is replaced, because a new callback shows no effect until a frame
    // calls it. Flags and buffers are changed after the frames instead, so that no frame comes
    // between the damage and the check.
    bool before_frames;
    const char* reported;  // a piece of the failure line
};

// Toggling makes the function its own inverse: the same call serves as `breaks` and as `restore`.
// It also means that the bit's state before the call decides whether the element appears or
// vanishes.
void flip(Panel& p, int gauge, int element)
{
    record(p, gauge, element)->image_flags ^= image_flag_hidden;
}

// The cast is not checked. The caller must name an element that is an icon, or the fields behind
// the common header are read as something else.
IconElement* icon(Panel& p, int gauge, int element)
{
    return reinterpret_cast<IconElement*>(record(p, gauge, element));
}

// As with icon(), the caller vouches for the kind of element: it has to be a string.
StringElement* readout(Panel& p, int gauge, int element)
{
    return reinterpret_cast<StringElement*>(record(p, gauge, element));
}

// The table holds plain function pointers, so its lambdas cannot capture, and what `breaks` sets
// aside for `restore` has to live outside them. One slot of each kind is enough, as a test
// finishes with its row before the next one starts.
VarCallback saved_icon_cb;
// The largest save is a whole text buffer, char_count + 1 bytes: 5 for the distance readout, 4 for
// the speed.
char saved_bytes[8];
char* saved_buffer;

// Each row must cause exactly one failure line, because the test rejects a second. When adding a
// row, choose variables at which the rest of the gauge still agrees with its rules.
const Tamper tampers[] = {
    {"kts_knob_shown_at_off", {}, [](Panel& p, const SoakElements& e) { flip(p, e.dme, e.dme_kts); },
     [](Panel& p, const SoakElements& e) { flip(p, e.dme, e.dme_kts); }, false, "KTS knob shown, expected hidden"},
    {"off_knob_hidden_at_off", {}, [](Panel& p, const SoakElements& e) { flip(p, e.dme, e.dme_off); },
     [](Panel& p, const SoakElements& e) { flip(p, e.dme, e.dme_off); }, false, "OFF knob hidden, expected shown"},
    {"hold_knob_shown_at_norm", {}, [](Panel& p, const SoakElements& e) { flip(p, e.dme, e.dme_hold); },
     [](Panel& p, const SoakElements& e) { flip(p, e.dme, e.dme_hold); }, false, "HOLD knob shown, expected hidden"},
    {"both_flaps_needles",
     {{token_flaps_power, 1}, {token_flaps_enabled, 1}},
     [](Panel& p, const SoakElements& e) { flip(p, e.flaps, e.flaps_second); },
     [](Panel& p, const SoakElements& e) { flip(p, e.flaps, e.flaps_second); }, false,
     "first needle shown, second shown; expected only the first"},
    {"no_flaps_needle",
     {{token_flaps_power, 1}, {token_flaps_enabled, nan}},
     [](Panel& p, const SoakElements& e) { flip(p, e.flaps, e.flaps_second); },
     [](Panel& p, const SoakElements& e) { flip(p, e.flaps, e.flaps_second); }, false,
     "first needle hidden, second hidden; expected only the second"},
    {"flaps_dial_shown_while_off",
     {{token_flaps_power, 0}, {token_flaps_enabled, 1}},
     [](Panel& p, const SoakElements& e) { flip(p, e.flaps, e.flaps_dial); },
     [](Panel& p, const SoakElements& e) { flip(p, e.flaps, e.flaps_dial); }, false,
     "dial image shown, expected hidden"},
    {"trim_lamps_together",
     {{0x78, -0.5}},
     [](Panel& p, const SoakElements& e) {
         saved_icon_cb = icon(p, e.autopilot, e.trim_up)->update_cb;
         // At -0.5 TRIM DN lights. With the same callback TRIM UP gets the same answer, so both
         // lamps are lit at once.
         icon(p, e.autopilot, e.trim_up)->update_cb = icon(p, e.autopilot, e.trim_down)->update_cb;
     },
     [](Panel& p, const SoakElements& e) { icon(p, e.autopilot, e.trim_up)->update_cb = saved_icon_cb; }, true,
     "TRIM DN and TRIM UP lit together"},
    {"nav_picture_without_its_callback",
     {{token_nav_source, 0}},
     [](Panel& p, const SoakElements& e) {
         saved_icon_cb = icon(p, e.nav, e.nav_switch)->update_cb;
         // With no callback to choose a picture the switch shows image 0, while a source of 0
         // calls for image 1. Any value that called for image 0 would hide the damage.
         icon(p, e.nav, e.nav_switch)->update_cb = nullptr;
     },
     [](Panel& p, const SoakElements& e) { icon(p, e.nav, e.nav_switch)->update_cb = saved_icon_cb; }, true,
     "switch shows image 0 (GPS) with 848 = 0, expected image 1"},
    {"text_written_past_its_buffer",
     {{31, 123.4}},
     [](Panel& p, const SoakElements& e) {
         StringElement* s = readout(p, e.dme, e.dme_distance);
         // The buffer has char_count + 1 = 5 bytes, indices 0 to 4, so index 4 + 3 = 7 lies beyond
         // it. The old byte is kept so that `restore` leaves no trace.
         saved_bytes[0] = s->text_buffer[s->char_count + 3];
         s->text_buffer[s->char_count + 3] = 'X';
     },
     [](Panel& p, const SoakElements& e) {
         StringElement* s = readout(p, e.dme, e.dme_distance);
         s->text_buffer[s->char_count + 3] = saved_bytes[0];
     },
     false, "byte 7 past the buffer of 5 bytes was written"},
    {"text_without_its_nul",
     {},
     [](Panel& p, const SoakElements& e) {
         StringElement* s = readout(p, e.dme, e.dme_speed);
         std::memcpy(saved_bytes, s->text_buffer, s->char_count + 1);
         // The count includes the terminator, so no NUL is left in the buffer's 4 bytes. A check
         // that looked for the end without a limit would read on past them.
         std::memset(s->text_buffer, 'X', s->char_count + 1);
     },
     [](Panel& p, const SoakElements& e) {
         StringElement* s = readout(p, e.dme, e.dme_speed);
         std::memcpy(s->text_buffer, saved_bytes, s->char_count + 1);
     },
     false, "text without a NUL in its 4 bytes"},
    {"text_buffer_moved",
     {},
     [](Panel& p, const SoakElements& e) {
         // Static because the record goes on pointing here after the lambda has returned, through
         // the check and up to `restore`. The host's own buffer is not touched, only the pointer
         // to it.
         static char elsewhere[64] = "";
         saved_buffer = readout(p, e.dme, e.dme_distance)->text_buffer;
         readout(p, e.dme, e.dme_distance)->text_buffer = elsewhere;
     },
     [](Panel& p, const SoakElements& e) { readout(p, e.dme, e.dme_distance)->text_buffer = saved_buffer; }, false,
     "text_buffer is not the host's buffer"},
    {"text_changed_after_it_was_shown",
     {},
     [](Panel& p, const SoakElements& e) {
         StringElement* s = readout(p, e.dme, e.dme_distance);
         std::memcpy(saved_bytes, s->text_buffer, s->char_count + 1);
         // Four bytes, the three characters and their NUL, fit the 5-byte buffer. The text is well
         // formed, so the one thing wrong is that it differs from what was shown.
         std::memcpy(s->text_buffer, "9.9", 4);
     },
     [](Panel& p, const SoakElements& e) {
         StringElement* s = readout(p, e.dme, e.dme_distance);
         std::memcpy(s->text_buffer, saved_bytes, s->char_count + 1);
     },
     false, "shows \"\" but its buffer holds \"9.9\""},
};

class WrongPictures : public SoakChecks, public ::testing::WithParamInterface<Tamper> {};

// Proves both directions for each row: the damage is reported in the expected words, and the same
// panel is quiet again once it is undone. The second half shows that the failure came from the
// damage and not from the variables set for it.
TEST_P(WrongPictures, AreReportedAndQuietOnceRestored)
{
    const Tamper& t = GetParam();
    // Exactly one of the two calls to `breaks` runs. For a flipped flag a second one would undo
    // the first.
    if (t.before_frames) t.breaks(*panel, el);
    run(t.sets, 3);
    if (!t.before_frames) t.breaks(*panel, el);
    SoakReport broken = check();
    ASSERT_GE(broken.failures, 1u) << "nothing reported";
    EXPECT_NE(joined(broken).find(t.reported), std::string::npos) << joined(broken);
    // joined() ends each line with a newline, so a first newline at the very last position means
    // there is just one line.
    EXPECT_EQ(joined(broken).find('\n'), joined(broken).size() - 1) << "more than the one fault reported";
    t.restore(*panel, el);
    // No variable is set again, so the values that went with the fault are still in force. The
    // frames let a callback that was put back choose its picture anew.
    run({}, 3);
    SoakReport restored = check();
    EXPECT_EQ(restored.failures, 0u) << joined(restored);
}

INSTANTIATE_TEST_SUITE_P(Records, WrongPictures, ::testing::ValuesIn(tampers),
                         [](const auto& info) { return std::string(info.param.name); });

// A click whose mouse function is another area's: the key event and the
// knobs both differ from the model.
TEST_F(SoakChecks, ClickThatDoesTheWrongThingIsReported)
{
    // Only the function is exchanged; the mode area keeps its box and its place in the records, so
    // the click is still routed to it.
    MouseRect* mode = panel->gauges()[el.dme].gauge->mouse().records[dme_area_mode];
    MouseRect* off = panel->gauges()[el.dme].gauge->mouse().records[dme_area_off];
    const MouseFunction saved = mode->mouse_function;
    mode->mouse_function = off->mouse_function;
    // The model sees a click on the mode area and steps from OFF to MIN, expecting dme_normal. The
    // borrowed function switches off a gauge that is already off: nothing is sent and the OFF knob
    // stays, which gives the two failures below.
    SoakReport r = click_dme(dme_area_mode);
    mode->mouse_function = saved;
    EXPECT_NE(joined(r).find("sent none, expected key event dme_normal (0x1012A)"), std::string::npos) << joined(r);
    EXPECT_NE(joined(r).find("OFF knob shown, expected hidden with the switches at MIN, NORM"), std::string::npos)
        << joined(r);
}

// The DME switched to MIN without the model knowing: its readouts show the
// distance and speed while the model says OFF.
TEST_F(SoakChecks, ReadoutsShownWhileTheModelSaysOffAreReported)
{
    int x, y;
    centre_of(*panel, el.dme, dme_area_mode, x, y);
    // Clicked on the panel directly, without check_click, so the gauge goes to MIN while the model
    // in the rules stays at OFF.
    ASSERT_TRUE(panel->click(x, y)) << panel->error();
    run({{31, 42.5}, {32, 180}});
    SoakReport r;
    // Called by itself because check_frame would add its other checks to the count; the 2 below
    // are the distance and the speed readout.
    dme->check_readouts(*panel, r, "frame");
    EXPECT_EQ(r.checks, 2u);
    EXPECT_NE(joined(r).find("shows \"42.5\" with the mode switch at OFF"), std::string::npos) << joined(r);
    EXPECT_NE(joined(r).find("shows \" 14\" with the mode switch at OFF"), std::string::npos) << joined(r);
}

// A click the panel routed, checked against an aim, a route or events made
// wrong: each check of a click reports its own.
struct WrongClick {
    const char* name;
    // Takes all three by reference and may change any of them. What it changes is the input of the
    // check, not the panel.
    void (*doctor)(PanelClick& click, ClickAim& aim, std::vector<KeyEvent>& sent);
    const char* reported;
};

class WrongClicks : public SoakChecks, public ::testing::WithParamInterface<WrongClick> {};

TEST_P(WrongClicks, AreReported)
{
    int x, y;
    centre_of(*panel, el.autopilot, 1, x, y);
    panel->variables().clear_key_events();
    PanelClick c;
    ASSERT_TRUE(panel->click(x, y, &c)) << panel->error();
    ClickAim aim{el.autopilot, c.background_x, c.background_y};
    std::vector<KeyEvent> sent = panel->variables().key_events();
    SoakReport sound;
    // The untouched click has to pass first. Without this, a click that was wrong from the start
    // could be taken for the effect of doctor().
    check_click(*panel, rules, c, aim, sent, sound, "click");
    EXPECT_EQ(sound.failures, 0u) << joined(sound);
    GetParam().doctor(c, aim, sent);
    SoakReport r;
    check_click(*panel, rules, c, aim, sent, r, "click");
    // Exactly one failure, so each doctored detail sets off its own check and no other.
    EXPECT_EQ(r.failures, 1u) << joined(r);
    EXPECT_NE(joined(r).find(GetParam().reported), std::string::npos) << joined(r);
}

// The row that changes the event relies on area 1 having sent one, since front() needs a vector
// that is not empty. The last row sets the route and the aim both to -1: they agree with each
// other, and the event sent from outside is all that remains wrong.
INSTANTIATE_TEST_SUITE_P(
    Doctored, WrongClicks,
    ::testing::Values(
        WrongClick{"routed_to_another_gauge", [](PanelClick&, ClickAim& a, std::vector<KeyEvent>&) { a.gauge = 0; },
                   "aimed at gauge00"},
        WrongClick{"routed_to_another_pixel", [](PanelClick&, ClickAim& a, std::vector<KeyEvent>&) { ++a.x; },
                   "aimed at background"},
        WrongClick{"another_area_triggered", [](PanelClick& c, ClickAim&, std::vector<KeyEvent>&) { c.area = 2; },
                   "expected area 1"},
        WrongClick{"another_event_sent",
                   [](PanelClick&, ClickAim&, std::vector<KeyEvent>& s) { s.front().id = event_ap_off; },
                   ", expected key event"},
        WrongClick{"event_sent_from_outside",
                   [](PanelClick& c, ClickAim& a, std::vector<KeyEvent>&) { c.gauge = a.gauge = -1; },
                   ": sent key event"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ planted faults in the fixture gauge

// The fixture gauge on a panel of its own, under rules the test gives it:
// its needle passes 0x501 through, and its mode (0x502) breaks it: 1 the
// needle callback crashes, 12 it returns 1000 above its variable.
class FixtureSoak : public ::testing::Test {
protected:
    // May be called again within a test to start over with a fresh panel. Problems are kept for
    // the test to judge instead of being asserted here, because one test expects to find one.
    void load(const RuleTable& table)
    {
        panel.reset();  // one module file, one copy of its records: the old panel goes first
        problems.clear();
        panel = Panel::load(FIXTURE_PANEL_FILE, FIXTURE_DIR);
        rules = soak_rules(*panel, table, problems);
    }

    ::testing::AssertionResult run(double needle, double mode)
    {
        panel->variables().set(0x501, needle);
        panel->variables().set(0x502, mode);
        // Stops at the first frame that fails and returns the panel's error as a result, not an
        // assertion, so that a test can also demand a failure.
        for (int f = 0; f < 3; ++f) {
            rules.before_frame(*panel);
            if (!panel->frame()) return ::testing::AssertionFailure() << panel->error();
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<Panel> panel;
    SoakRules rules;
    std::vector<std::string> problems;
};

struct NeedleCase {
    const char* name;
    NeedlePromise promise;
    double needle, mode;
    const char* reported;  // null: the promise is kept
};

class NeedlePromises : public FixtureSoak, public ::testing::WithParamInterface<NeedleCase> {};

TEST_P(NeedlePromises, KeptOrReported)
{
    const NeedleCase& c = GetParam();
    // A table of one rule set whose last list holds the promise under test; the other lists stay
    // empty.
    const RuleTable table = {{"fixture", {}, {}, {}, {c.promise}}};
    load(table);
    ASSERT_TRUE(problems.empty()) << problems.front();
    ASSERT_TRUE(run(c.needle, c.mode));
    SoakReport r;
    // Called directly instead of through check_frame, so the fixture's single needle callback
    // accounts for the whole count of 1.
    check_needles(*panel, rules, r, "frame");
    EXPECT_EQ(r.checks, 1u);
    if (!c.reported) {
        EXPECT_EQ(r.failures, 0u) << joined(r);
        return;
    }
    EXPECT_EQ(r.failures, 1u) << joined(r);
    EXPECT_NE(joined(r).find(c.reported), std::string::npos) << joined(r);
}

// After the text and the token come the lowest and highest value, then three flags: NaN is
// allowed, the value must be whole, the value must equal its variable.
const NeedlePromise to_100 = {"from 0 to 100", 0x501, 0.0, 100.0, false, false, false};
const NeedlePromise to_100_or_nan = {"from 0 to 100 or NaN", 0x501, 0.0, 100.0, true, false, false};
const NeedlePromise whole_to_100 = {"a whole number from 0 to 100", 0x501, 0.0, 100.0, false, true, false};
// A lower bound of -inf turns the range into a cap: -1e300 passes and 100.5 does not.
const NeedlePromise capped_above = {"at most 100", 0x501, -inf, 100.0, true, false, false};
// The bounds of 0 and 0 do not count once the last flag is set: 1e300 passes as long as the
// variable holds 1e300 too.
const NeedlePromise unchanged = {"its variable unchanged", 0x501, 0.0, 0.0, true, false, true};

// Mode 12 turns a needle value of 50 into 1050, which breaks the range in one row and the
// unchanged promise in another. The remaining rows leave the mode at 0, so there the callback
// returns just what the row sets.
INSTANTIATE_TEST_SUITE_P(
    Fixture, NeedlePromises,
    ::testing::Values(
        NeedleCase{"within", to_100, 50, 0, nullptr},
        NeedleCase{"above_by_its_own_doing", to_100, 50, 12,
                   "needle callback returned 1050, outside 0 to 100; its gauge promises from 0 to 100"},
        NeedleCase{"below", to_100, -0.5, 0, "returned -0.5, outside 0 to 100"},
        NeedleCase{"nan_not_promised", to_100, nan, 0, "returned NaN"},
        NeedleCase{"nan_promised", to_100_or_nan, nan, 0, nullptr},
        NeedleCase{"fraction_where_whole_promised", whole_to_100, 50.5, 0, "returned 50.5, not a whole number"},
        NeedleCase{"whole", whole_to_100, 50, 0, nullptr},
        NeedleCase{"capped_only_above", capped_above, -1e300, 0, nullptr},
        NeedleCase{"above_the_cap", capped_above, 100.5, 0, "returned 100.5, outside -inf to 100"},
        NeedleCase{"passed_through", unchanged, 1e300, 0, nullptr},
        NeedleCase{"not_passed_through", unchanged, 50, 12, "returned 1050 for its variable's 50"}),
    [](const auto& info) { return std::string(info.param.name); });

// A rule set that exists but is silent about a needle callback counts as a problem. A gauge with
// no rule set at all does not, as the next test shows.
TEST_F(FixtureSoak, ANeedleCallbackWithoutAPromiseIsAProblem)
{
    const RuleTable table = {{"fixture", {}, {}, {}, {}}};
    load(table);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("gauge00"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("its rules make no promise for its needle callback (token 0x501)"), std::string::npos)
        << problems[0];
}

TEST_F(FixtureSoak, AGaugeWithoutRulesIsNamedAndGetsTheChecksOfEveryGauge)
{
    load({});
    EXPECT_TRUE(problems.empty());
    const std::vector<std::string> lines = gauges_without_rules(*panel, rules);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("gauge00"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("no rules for this gauge"), std::string::npos) << lines[0];
    // The needle callback returns 500 + 1000 = 1500 here. That is no failure, because without a
    // promise there is no range to hold it to.
    ASSERT_TRUE(run(500, 12));
    SoakReport r;
    check_frame(*panel, rules, r, "frame");
    EXPECT_EQ(r.failures, 0u) << joined(r);
    EXPECT_EQ(r.checks, 2u) << "no fault and the one text buffer";
}

TEST_F(FixtureSoak, AFaultIsReportedAndStopsTheRun)
{
    load({});
    // Mode 1 crashes the callback, the frame fails and run() returns early. The panel is still
    // there afterwards, and check_faults reads the fault from it.
    EXPECT_FALSE(run(50, 1));
    SoakReport r;
    check_faults(*panel, r, "frame");
    EXPECT_EQ(r.failures, 1u);
    EXPECT_NE(joined(r).find("gauge00"), std::string::npos) << joined(r);
    EXPECT_NE(joined(r).find("needle callback of element 3 (needle): crashed"), std::string::npos) << joined(r);

    // The soak drives the fixture's own mode too, and so makes it misbehave.
    load({});
    SoakOptions o;
    o.frames = 500;
    const SoakResult soaked = run_soak(*panel, o);
    EXPECT_FALSE(soaked.ok());
    // Fewer frames than asked for shows that the soak ended at the fault and did not run on past
    // it.
    EXPECT_LT(soaked.frames, 500);
    EXPECT_NE(soaked.fault.find("fx_good.gau: "), std::string::npos) << soaked.fault;
}

TEST_F(FixtureSoak, ANeedleStillMovingAfterTheHoldIsReported)
{
    load({});
    // Brings the needle to rest at 0 first, so that the jump to 100 is the only movement left to
    // see.
    ASSERT_TRUE(run(0, 0));
    panel->variables().set(0x501, 100);  // a quarter turn at 6 degrees an update
    ASSERT_TRUE(panel->frame()) << panel->error();
    SoakReport moving;
    EXPECT_EQ(check_settled(*panel, moving, "frame"), 1);
    EXPECT_EQ(moving.failures, 1u);
    EXPECT_NE(joined(moving).find("element 3 (needle): still at"), std::string::npos) << joined(moving);
    // A quarter turn at 6 degrees an update takes 90 / 6 = 15 updates. One frame has run already,
    // so 20 more leave some to spare.
    for (int f = 0; f < 20; ++f) ASSERT_TRUE(panel->frame()) << panel->error();
    SoakReport settled;
    check_settled(*panel, settled, "frame");
    EXPECT_EQ(settled.failures, 0u) << joined(settled);
}

// Nothing but the two heap figures is set, so the growth alone decides ok(). The limit is
// inclusive: growth equal to the tolerance passes and one byte more fails.
TEST(SoakMemory, GrowthBeyondTheToleranceFails)
{
    SoakResult r;
    r.after_warmup.heap_in_use = 8u << 20;
    r.at_end.heap_in_use = r.after_warmup.heap_in_use + soak_memory_tolerance;
    EXPECT_TRUE(r.ok());
    r.at_end.heap_in_use += 1;
    EXPECT_FALSE(r.ok());
}

// ------------------------------------------------------------ the DME model

struct DmeCase {
    const char* name;
    std::vector<int> areas;
    int mode;
    bool hold;
    std::vector<uint32_t> events;  // every event of the sequence, in order
};

class DmeSequences : public SoakChecks, public ::testing::WithParamInterface<DmeCase> {};

// The model follows the gauge's transition table, and the real gauge the model.
TEST_P(DmeSequences, ModelAndGaugeAgree)
{
    const DmeCase& c = GetParam();
    run({}, 1);
    std::vector<uint32_t> events;
    // Separate from the model inside the rules. This one is compared with the row's mode, hold and
    // events, while click_dme compares the gauge with the other, so an error common to the gauge
    // and its model still shows against the row.
    DmeModel alone;
    for (int area : c.areas) {
        // click() returns 0 when nothing is to be sent; such clicks leave no entry, so `events`
        // can be shorter than the list of areas.
        if (uint32_t e = alone.click(area)) events.push_back(e);
        SoakReport r = click_dme(area);
        EXPECT_EQ(r.failures, 0u) << joined(r);
        run({}, 1);
    }
    EXPECT_EQ(alone.mode, c.mode);
    EXPECT_EQ(alone.hold, c.hold);
    EXPECT_EQ(events, c.events);
    SoakReport r = check();
    EXPECT_EQ(r.failures, 0u) << joined(r);
}

constexpr uint32_t norm = event_dme_normal, held = event_dme_hold;
// Area numbers for the rows below, not modes: `off` is the place to click, DmeModel::off the state
// expected at the end. The memory test further down has a local `held` that hides the event above.
constexpr int mode = dme_area_mode, off = dme_area_off, hold = dme_area_hold;

// Take off_keeps_hold: two mode clicks go to MIN and KTS with dme_normal each, hold sends
// dme_hold, off sends nothing, and the last mode click returns to MIN with dme_hold, since HOLD
// was kept. Five clicks, four events. Hold clicked at OFF is remembered as well but sends
// dme_normal.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, DmeSequences,
    ::testing::Values(DmeCase{"at_load", {}, DmeModel::off, false, {}},
                      DmeCase{"off_at_off_does_nothing", {off}, DmeModel::off, false, {}},
                      DmeCase{"mode_steps_off_min_kts_min", {mode, mode, mode}, DmeModel::min, false, {norm, norm, norm}},
                      DmeCase{"hold_at_off_sends_normal", {hold}, DmeModel::off, true, {norm}},
                      DmeCase{"hold_at_min_sends_hold", {mode, hold}, DmeModel::min, true, {norm, held}},
                      DmeCase{"back_to_norm_sends_nothing_then_normal", {mode, hold, hold, mode}, DmeModel::kts, false,
                              {norm, held, norm}},
                      DmeCase{"off_keeps_hold", {mode, mode, hold, off, mode}, DmeModel::min, true,
                              {norm, norm, held, held}},
                      DmeCase{"gaps_and_parent_change_nothing", {0, 4, 5}, DmeModel::off, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ memory and a short run

TEST(SoakMemory, SeesSmallAndLargeAllocations)
{
    const uint64_t mib = 1 << 20;
    const MemorySample before = sample_memory();
    ASSERT_GT(before.private_bytes, 0u);
    ASSERT_GT(before.working_set, 0u);
    ASSERT_GT(before.heap_in_use, 0u);
    std::vector<std::unique_ptr<char[]>> small;
    // 4096 blocks of 4096 bytes make 16 MiB, and the single block below adds 16 more, hence the 32
    // MiB expected of the heap.
    for (int i = 0; i < 4096; ++i) {
        small.emplace_back(new char[4096]());  // zeroed, so touched
    }
    auto large = std::make_unique<char[]>(16 * mib);
    const MemorySample held = sample_memory();
    // The heap count is exact; the system's counts may reuse pages the
    // heap already had.
    EXPECT_GE(held.heap_in_use - before.heap_in_use, 32 * mib) << describe(before) << " / " << describe(held);
    // 24 of the 32 MiB leaves 8 MiB of room for pages the process already owned.
    EXPECT_GE(held.private_bytes - before.private_bytes, 24 * mib) << describe(before) << " / " << describe(held);
    EXPECT_GE(held.working_set - before.working_set, 24 * mib) << describe(before) << " / " << describe(held);
    small.clear();
    large.reset();
    const MemorySample after = sample_memory();
    // clear() frees the blocks but keeps the vector's own array of pointers, so the heap does not
    // return to exactly its first figure. The allowance of 1 MiB covers that.
    EXPECT_LT(after.heap_in_use, before.heap_in_use + mib) << describe(before) << " / " << describe(after);
}

TEST(SoakRun, ShortRunReachesEveryAreaAndEveryKindOfValue)
{
    std::unique_ptr<Panel> panel = shipped_panel();
    SoakOptions o;
    o.frames = 2000;
    // A fixed seed, so that the exact counts and the minimum counts below are asked of the same
    // sequence in each run.
    o.seed = 7;
    o.draw_every = 4;
    const SoakResult r = run_soak(*panel, o);
    EXPECT_TRUE(r.fault.empty()) << r.fault;
    EXPECT_EQ(r.report.failures, 0u) << joined(r.report);
    EXPECT_EQ(r.frames, 2000);
    // 2000 frames with a picture at every fourth.
    EXPECT_EQ(r.drawn, 500);
    EXPECT_EQ(r.areas, 15);  // 3 DME switches, 11 autopilot buttons, the NAV/GPS switch
    // Every area of the panel must have been hit at least once, not merely a large share of them.
    EXPECT_EQ(static_cast<int>(r.area_hits.size()), r.areas);
    EXPECT_GT(r.clicks_gap, 0u);
    EXPECT_GT(r.clicks_outside, 0u);
    EXPECT_GT(r.nans, 0u);
    EXPECT_GT(r.infinities, 0u);
    EXPECT_GE(r.settle_checks, 7) << "the last stretch is calm: every needle checked at rest";
    // A variable the soak did not drive would leave its gauge at one value, and the checks on that
    // gauge would pass without having tried anything.
    for (uint32_t t : {0x0Au, 0x301u, 848u, 0x78u, 31u, 32u, 0x148u}) {
        EXPECT_NE(std::find(r.tokens.begin(), r.tokens.end(), t), r.tokens.end()) << "token " << t << " not driven";
    }
}

// ------------------------------------------------------------ command line

struct BadLine {
    std::vector<std::string> args;
    int status;
    // A piece of the first line of the error output, enough to tell which refusal it was.
    const char* says;
};

class SoakCommandLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(SoakCommandLine, RefusedInOneLine)
{
    const BadLine& c = GetParam();
    std::ostringstream out, err;
    EXPECT_EQ(run_cli(c.args, out, err), c.status);
    // With no newline in the output find() returns npos, and substr then takes the whole text. A
    // message that names the cause only on a later line fails the test.
    const std::string first = err.str().substr(0, err.str().find('\n'));
    EXPECT_NE(first.find(c.says), std::string::npos) << err.str();
}

// The rows with p.ini are refused for their options, before the panel file matters. The last row
// has nothing wrong on the line itself and fails on the file, with the same status 2 and the
// file's name in the message.
INSTANTIATE_TEST_SUITE_P(
    Args, SoakCommandLine,
    ::testing::Values(BadLine{{"soak"}, 2, "soak needs PANEL.ini"},
                      BadLine{{"soak", "p.ini", "--frames", "0"}, 2, "malformed --frames \"0\""},
                      BadLine{{"soak", "p.ini", "--frames", "-5"}, 2, "malformed --frames \"-5\""},
                      BadLine{{"soak", "p.ini", "--seed", "x1"}, 2, "malformed --seed \"x1\""},
                      BadLine{{"soak", "p.ini", "--draw-every", "0"}, 2, "malformed --draw-every \"0\""},
                      BadLine{{"soak", "p.ini", "--draw-every"}, 2, "option --draw-every needs a value"},
                      BadLine{{"soak", "p.ini", "--fast"}, 2, "unknown option --fast for soak"},
                      BadLine{{"soak", "a.ini", "b.ini"}, 2, "unexpected argument \"b.ini\""},
                      BadLine{{"soak", "no-such-panel.ini"}, 2, "no-such-panel.ini"}));

}  // namespace
