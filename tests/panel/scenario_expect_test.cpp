// Scenarios written with names, checked against the panel before they run,
// checking what the gauges show; failed expectations marked on snapshots
// and in the summary; a file's faults reported together.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "commands/commands.h"
#include "base/error.h"
#include "panel/panel.h"
#include "panel/panel_uses.h"
#include "scenario/scenario.h"
#include "scenario/scenario_run.h"

namespace {

const std::string modules = MODULE_DIR;

// gauge00 airspeed, gauge01 autopilot, gauge02 DME, at odd scales.
const char* panel_text = R"([panel]
size=900,400
gauge00=fallowby!fallowby, 0, 0, 250
gauge01=elsmere!kestle, 260, 0, natural
gauge02=bellhurst!Velden DME 1, 260, 170, 212
)";

// Parses panel_text anew for each call, so the caller owns a panel of its own. The name p.ini goes
// along with the text; no such file is written here.
std::unique_ptr<Panel> open_example()
{
    return std::make_unique<Panel>(parse_panel(panel_text, "p.ini"), modules);
}

// ------------------------------------------------------------ file faults

TEST(ScenarioFile, ByteOrderMarkAndCaptionAfterTheName)
{
    // The escape for the last byte of the mark ends at the t of title because t is no hex digit; a
    // word starting with a to f would be swallowed into it. Both captions are chosen to mislead a
    // search: the name a also occurs in the words before it, and the second caption repeats the
    // command word.
    const Scenario sc = parse_scenario("\xEF\xBB\xBFtitle marked\nat 0 snapshot a A\nat 1 snapshot shot snapshot 2\n",
                                       "b.scenario");
    EXPECT_EQ(sc.title, "marked");
    ASSERT_EQ(sc.steps.size(), 2u);
    EXPECT_EQ(sc.steps[0].caption, "A");
    EXPECT_EQ(sc.steps[1].caption, "snapshot 2");
}

TEST(ScenarioFile, EveryFaultOfTheFileUpToABound)
{
    try {
        parse_scenario("at 0 set airspeed = 1\nat 1 click 5\nat 2 set airspeed_kt = 3\nat 3 press 4\n", "m.scenario");
        // Reached when nothing was thrown. It records the failure and returns from the test,
        // without passing through the handler below.
        FAIL();
    } catch (const HostError& e) {
        // The whole message is compared, so a change to the wording, to the order, or to the token
        // names offered as nearest has to be made here too.
        EXPECT_EQ(std::string(e.what()),
                  "m.scenario:1: unknown token \"airspeed\" (nearest: airspeed_kt, airspeed_spare; a name from panelhost "
                  "tokens, or a number, decimal or 0x hex)\n"
                  "m.scenario:2: malformed click (expected click X, Y in panel pixels, click GAUGE EVENT, or click "
                  "GAUGE area N)\n"
                  "m.scenario:4: unknown command \"press\" (set, ramp, click, fail, repair, expect or snapshot)");
    }
    std::string many;
    for (int i = 0; i < 25; ++i) many += "at 0 press\n";
    try {
        parse_scenario(many, "m.scenario");
        FAIL();
    } catch (const HostError& e) {
        const std::string text = e.what();
        // Twenty lines, each naming the file; the last counts the rest.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19) << text;
        EXPECT_NE(text.find("m.scenario:20: unknown command"), std::string::npos);
        EXPECT_EQ(text.find("m.scenario:21:"), std::string::npos);
        // The text after the last line break must start with the twentieth fault, so the count of
        // the rest is appended to that line and does not form one of its own. That is why 20
        // faults have 19 line breaks.
        EXPECT_EQ(text.substr(text.rfind('\n') + 1).rfind("m.scenario:20: ", 0), 0u) << text;
        EXPECT_NE(text.find(" (and 5 more faults not shown)"), std::string::npos) << text;
    }
    try {
        parse_panel("\xEF\xBB\xBF[panel]\nsize=10\ncolour=1\ngauge00=x\n", "m.ini");
        FAIL();
    } catch (const HostError& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("m.ini:2: malformed size", 0), 0u) << text;
        EXPECT_NE(text.find("\nm.ini:3: unknown key \"colour\""), std::string::npos) << text;
        EXPECT_NE(text.find("\nm.ini:4: malformed gauge line"), std::string::npos) << text;
    }
}

// ------------------------------------------------------------ against the panel

struct Check {
    // Becomes the last part of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    const char* step;
    bool error;          // refused before the run
    const char* says;    // in the error or the warning; "" for neither
};

class AgainstThePanel : public ::testing::TestWithParam<Check> {};

// Checks one step against the panel without running it. An impossible step must throw, while a
// step that is merely pointless must leave a warning and let the check finish.
TEST_P(AgainstThePanel, ErrorsAndWarnings)
{
    const Check& c = GetParam();
    std::unique_ptr<Panel> panel = open_example();
    // Surveyed on the very panel that is checked, which will do here because no run follows;
    // run_text below uses a second panel for this.
    const PanelUses uses = uses_of(*panel, true);
    Scenario sc = parse_scenario(std::string("at 0 ") + c.step + "\n", "c.scenario");
    std::vector<std::string> warnings;
    std::string error;
    try {
        check_scenario(*panel, uses, sc, warnings);
    } catch (const HostError& e) {
        error = e.what();
    }
    EXPECT_EQ(!error.empty(), c.error) << error;
    // The text to look at: the error if one is expected, otherwise the first warning, otherwise
    // nothing. A row with an empty says therefore also proves that no warning was given.
    const std::string said = c.error ? error : warnings.empty() ? "" : warnings[0];
    // Tests the first character, which is the terminating zero when the row expects silence.
    if (*c.says) {
        EXPECT_EQ(said.rfind("c.scenario:1: ", 0), 0u) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    } else {
        EXPECT_EQ(said, "");
    }
    // The checks above look at the first warning alone, so a second one for the same step would go
    // unnoticed without this.
    EXPECT_LE(warnings.size(), 1u);
}

// The panel is 900 x 400, so clicks are good from 0, 0 to 899, 399, and 900 or 400 is already off
// it; the rows test both sides of each edge. A token may be written as a number or a name: 61 and
// airspeed_kt are the same one. Steps that merely touch something unused give a warning, but a
// gauge, element or mouse area that is not there is an error. The event dme_hold draws no warning
// when expected from the panel, yet clicking it on elsmere is refused, because that gauge has no
// area sending it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgainstThePanel,
    ::testing::Values(
        Check{"set_unused", "set 99999 = 3", false, "warning: 99999: no gauge on the panel reads it"},
        Check{"typo_16_for_61", "set 16 = 120", false, "warning: 16: no gauge on the panel reads it"},
        Check{"expect_unused", "expect 12345 = 0", false, "warning: 12345: no gauge on the panel reads it"},
        Check{"unused_name", "set fuel_flow_pph = 3", false, "warning: fuel_flow_pph (0x8A): no gauge on the panel"},
        Check{"fail_unused", "fail 99", false, "warning: failure key 99: no gauge on the panel lists it"},
        Check{"event_unsent", "expect event nav_gps_toggle", false,
              "warning: event nav_gps_toggle (0x10347): no gauge on the panel sends it"},
        Check{"event_from_function", "expect event dme_hold", false, ""},
        Check{"used_decimal", "set 61 = 120", false, ""},
        Check{"used_name", "ramp airspeed_kt to 100 over 3", false, ""},
        Check{"click_off", "click 5000, 10", true, "click 5000,10 lies off the panel of 900 x 400 pixels"},
        Check{"click_negative", "click -1, 10", true, "lies off the panel"},
        Check{"click_on", "click 899, 399", false, ""},
        Check{"click_past_last_column", "click 900, 0", true, "click 900,0 lies off the panel of 900 x 400 pixels"},
        Check{"click_past_last_row", "click 0, 400", true, "click 0,400 lies off the panel of 900 x 400 pixels"},
        Check{"click_above", "click 10, -1", true, "click 10,-1 lies off the panel"},
        Check{"click_first_pixel", "click 0, 0", false, ""},
        Check{"click_by_event", "click elsmere ap_on", false, ""},
        Check{"click_by_area", "click bellhurst area 3", false, ""},
        Check{"click_event_elsewhere", "click elsmere dme_hold", true,
              "no mouse area of gauge01 sends dme_hold (0x1012F)"},
        Check{"click_no_area", "click bellhurst area 9", true, "gauge02 has no mouse area 9"},
        Check{"click_by_area_name", "click bellhurst hold_switch", false, ""},
        Check{"click_area_name_elsewhere", "click bellhurst hdg_button", true,
              "gauge02 has no mouse area named \"hdg_button\" (its areas: mode_knob, mode_off, hold_switch)"},
        Check{"click_no_gauge", "click hasketon nav_gps_toggle", true, "no gauge \"hasketon\" on the panel"},
        Check{"no_gauge", "expect text hasketon element 1 = x", true, "no gauge \"hasketon\" on the panel"},
        Check{"no_element", "expect text gauge02 element 9 = x", true, "gauge02 has no element 9 (it has 6"},
        Check{"wrong_kind", "expect angle bellhurst element 1 = 0", true, "element 1 is a string, not a needle"},
        Check{"nothing_reads", "expect text bellhurst airspeed_kt = 1", true,
              "no readout of gauge02 reads airspeed_kt (61)"},
        Check{"found_by_token", "expect text bellhurst dme_speed_kt = 1", false, ""},
        Check{"by_module_name", "expect value fallowby airspeed_kt = 1", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ what is shown

struct ShownCase {
    const char* name;
    const char* steps;  // run to 3 s; the expectation is the last step
    bool met;
    const char* got;    // part of the failure, when not met
};

class WhatIsShown : public ::testing::TestWithParam<ShownCase> {};

// Parses, checks and runs in the order a scenario needs. The uses come from a second panel of the
// same text, so that surveying does not touch the one about to run. Warnings are dropped, while an
// error from the check is thrown on to the calling test.
ScenarioResult run_text(Panel& panel, const std::string& text, const RunSettings& settings = {})
{
    Scenario sc = parse_scenario(text, "w.scenario");
    const std::unique_ptr<Panel> survey = open_example();
    std::vector<std::string> warnings;
    check_scenario(panel, uses_of(*survey, false), sc, warnings);
    return run_scenario(panel, sc, settings);
}

TEST_P(WhatIsShown, MetOrFailedWithWhatWasThere)
{
    const ShownCase& c = GetParam();
    std::unique_ptr<Panel> panel = open_example();
    const ScenarioResult r = run_text(*panel, c.steps);
    // A fault means the run itself broke off, which is different from an expectation that failed;
    // the counts below mean something only without one.
    ASSERT_TRUE(r.fault.empty()) << r.fault;
    // Guards the table: a row whose steps hold no expectation would otherwise count as met.
    ASSERT_EQ(r.expectations, 1);
    EXPECT_EQ(r.failed == 0, c.met) << (r.failures.empty() ? "" : r.failures[0]);
    if (!c.met) {
        // Fatal, because the next line reads the first entry and must not do so on an empty list.
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_NE(r.failures[0].find(c.got), std::string::npos) << r.failures[0];
    }
}

// A macro and not a variable, because the rows rely on the compiler joining neighbouring string
// literals.
#define AIR "at 0 set airspeed_kt = 142\n"
// The click falls 140 right of and 160 below the corner of gauge02 at 260, 170. It comes at 0.5 s,
// after the values are set and well before the expectations at 3 s, so moving that gauge in
// panel_text means moving the click as well.
#define DME "at 0 set dme_distance_nm = 12.4\nat 0 set dme_speed_kt = 142\nat 0.5 click 400, 330\n"

// Many rows come in pairs, one just inside what is allowed and one just outside. Angles are
// compared round the circle: 270 and -90 are 360 apart and count as the same, while -85 is 5
// degrees off with 1 allowed. A quoted text keeps its leading space, so " 142" does not match 142.
// An expected nan is met by nan, which a plain == would deny. The click at 385, 40 is 125 right of
// the corner of gauge01 at 260, 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhatIsShown,
    ::testing::Values(
        ShownCase{"readout", AIR "at 3 expect text fallowby airspeed_kt = 142\n", true, ""},
        ShownCase{"readout_wrong", AIR "at 3 expect text fallowby airspeed_kt = 141\n", false, "shown \"142\""},
        ShownCase{"readout_exact", AIR "at 3 expect text gauge00 element 2 = \" 142\"\n", false, "shown \"142\""},
        ShownCase{"needle_value", AIR "at 3 expect value fallowby airspeed_kt = 142 within 0.01\n", true, ""},
        // Without a tolerance: exactly.
        ShownCase{"needle_value_exact", AIR "at 3 expect value fallowby airspeed_kt = 142\n", true, ""},
        ShownCase{"needle_value_exact_off", AIR "at 3 expect value fallowby airspeed_kt = 142.001\n", false,
                  "shown 142"},
        ShownCase{"token_value_exact", AIR "at 3 expect airspeed_kt = 142\n", true, ""},
        ShownCase{"token_value_exact_off", AIR "at 3 expect airspeed_kt = 141.999\n", false, "got 142"},
        ShownCase{"token_value_nan", "at 0 set airspeed_kt = nan\nat 3 expect airspeed_kt = nan\n", true, ""},
        ShownCase{"needle_value_off", AIR "at 3 expect value fallowby airspeed_kt = 150 within 1\n", false,
                  "shown 142"},
        // 0 knots: the first calibration entry, straight up.
        ShownCase{"needle_angle", "at 3 expect angle fallowby airspeed_kt = -90 within 0.5\n", true, ""},
        ShownCase{"needle_angle_exact", "at 3 expect angle fallowby airspeed_kt = -90\n", true, ""},
        ShownCase{"needle_angle_exact_off", "at 3 expect angle fallowby airspeed_kt = -89.99\n", false,
                  "at -90.00 degrees"},
        ShownCase{"needle_angle_wraps", "at 3 expect angle fallowby airspeed_kt = 270 within 0.5\n", true, ""},
        ShownCase{"needle_angle_off", "at 3 expect angle fallowby airspeed_kt = -85 within 1\n", false,
                  "at -90.00 degrees"},
        ShownCase{"lamp_lit", "at 0 set ap_engaged = 1\nat 3 expect image elsmere ap_engaged = 1\n", true, ""},
        ShownCase{"lamp_dark", "at 0 set ap_engaged = 0\nat 3 expect image elsmere ap_engaged = 1\n", false,
                  "shows image 0"},
        ShownCase{"lamp_failed", "at 0 set ap_engaged = 1\nat 1 fail instrument_failure\n"
                                 "at 3 expect image elsmere ap_engaged = 0\n", true, ""},
        ShownCase{"lamp_lit_by_click", "at 1 click 385, 40\nat 3 expect image kestle ap_engaged = 1\n", true, ""},
        ShownCase{"lamp_lit_by_name", "at 1 click kestle ap_on\nat 3 expect image kestle ap_engaged = 1\n", true, ""},
        ShownCase{"knob_by_area", "at 1 click bellhurst area 1\nat 3 expect hidden bellhurst element 4\n", true, ""},
        // By name: the mode knob leaves OFF (its OFF picture hidden), the
        // hold switch shows its HOLD picture.
        ShownCase{"knob_by_name", "at 1 click bellhurst mode_knob\nat 3 expect hidden bellhurst element 4\n", true, ""},
        ShownCase{"hold_by_name", "at 1 click bellhurst hold_switch\nat 3 expect shown bellhurst element 5\n", true, ""},
        ShownCase{"lamp_lit_by_area_name", "at 1 click kestle hdg_button\nat 3 expect image kestle ap_heading_mode = 1\n",
                  true, ""},
        ShownCase{"knob_untouched", "at 3 expect hidden bellhurst element 4\n", false, "it is shown"},
        ShownCase{"dme_text", DME "at 3 expect text bellhurst dme_distance_nm = 12.4\n", true, ""},
        ShownCase{"dme_blanked", DME "at 1 fail instrument_failure\nat 3 expect text bellhurst dme_distance_nm = 12.4\n",
                  false, "shown \"\" (blanked)"},
        ShownCase{"knob_hidden", "at 3 expect hidden bellhurst element 3\n", true, ""},
        ShownCase{"knob_shown", "at 3 expect shown bellhurst element 3\n", false, "it is hidden"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run not checked beforehand finds the elements when due; one the panel
// lacks fails its expectation rather than the run.
TEST(WhatIsShownUnchecked, FoundWhenDueOrFailed)
{
    std::unique_ptr<Panel> panel = open_example();
    // Passed straight to the run without check_scenario, which would have thrown for hasketon, a
    // gauge this panel does not have.
    const ScenarioResult r = run_scenario(*panel,
                                          parse_scenario("at 0 set airspeed_kt = 120\n"
                                                         "at 3 expect text fallowby airspeed_kt = 120\n"
                                                         "at 3 expect text hasketon element 1 = x\n",
                                                         "u.scenario"),
                                          {});
    ASSERT_TRUE(r.fault.empty()) << r.fault;
    EXPECT_EQ(r.expectations, 2);
    // Of the two expectations the first is met, so the missing gauge neither stops the run nor
    // spoils the result of the other step at the same time.
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_NE(r.failures[0].find("u.scenario:3: expected what hasketon shows at 3 s, no gauge \"hasketon\""),
              std::string::npos)
        << r.failures[0];
}

// ------------------------------------------------------------ marks and summary

TEST(ScenarioMarks, FailedExpectationFramesItsSnapshotAndShowsInTheSummary)
{
    const std::string dir = std::string(TEST_OUTPUT_DIR) + "/marks";
    // Pictures left by an earlier run would satisfy the checks for existing files at the end.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::unique_ptr<Panel> panel = open_example();
    const ScenarioResult r = run_text(*panel,
                                      "title Marks\n"
                                      "at 0 set airspeed_kt = 100\n"
                                      "at 1 snapshot good Fine\n"
                                      "at 2 expect text fallowby airspeed_kt = 99\n"
                                      "at 2 click 385, 40\n"
                                      "at 2 snapshot bad Wrong\n"
                                      "at 3 expect event ap_on\n"
                                      "at 3 snapshot after\n",
                                      [&] {
                                          // Built in place so that the settings other than the
                                          // folder keep their defaults.
                                          RunSettings s;
                                          s.out_dir = dir;
                                          return s;
                                      }());
    ASSERT_TRUE(r.fault.empty()) << r.fault;
    ASSERT_EQ(r.snapshots.size(), 3u);
    EXPECT_TRUE(r.snapshots[0].failed.empty());
    ASSERT_EQ(r.snapshots[1].failed.size(), 1u);
    EXPECT_EQ(r.snapshots[1].failed[0].rfind("w.scenario:4: text of gauge00 element 2", 0), 0u) << r.snapshots[1].failed[0];
    // A failure marks the snapshot of its own moment and is not carried on to later ones.
    EXPECT_TRUE(r.snapshots[2].failed.empty());
    const uint32_t red = 0xFFE01010u;
    EXPECT_EQ(r.snapshots[1].canvas.at(0, 0), red);
    // The last pixel of a 900 x 400 picture. With the opposite corner above, it shows that the
    // frame reaches both ends of the picture.
    EXPECT_EQ(r.snapshots[1].canvas.at(899, 399), red);
    EXPECT_NE(r.snapshots[0].canvas.at(0, 0), red);

    std::ifstream in(dir + "/summary.json", std::ios::binary);
    std::stringstream json;
    json << in.rdbuf();
    // Pieces of the summary, each searched for by itself, so their order in the file is free but
    // the keys inside a piece must stay as they are. Quotes within a JSON string appear there with
    // a backslash, hence the tripled backslashes here. The event's number is written in decimal:
    // 65792 is 0x10100.
    for (const char* part :
         {"\"title\":\"Marks\"", "\"ok\":false", "\"expectations_met\":1,\"expectations_failed\":1",
          "{\"line\":4,\"time\":2,\"expect\":\"text of gauge00 element 2 (airspeed_kt (61)) = \\\"99\\\"\",\"met\":false,"
          "\"got\":\"shown \\\"100\\\"\"}",
          "{\"time\":2,\"id\":65792,\"name\":\"ap_on\",\"value\":0}", "{\"name\":\"bad\",\"caption\":\"Wrong\",\"time\":2,"
          "\"file\":\"bad.png\",\"failed\":[\"w.scenario:4: "}) {
        EXPECT_NE(json.str().find(part), std::string::npos) << part << "\n" << json.str();
    }
    // A picture for each snapshot, under its name, together with the sheet and the log; these
    // files depend on out_dir having been set.
    for (const char* file : {"good.png", "bad.png", "after.png", "contact_sheet.png", "events.log"}) {
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + file)) << file;
    }
}

}  // namespace
