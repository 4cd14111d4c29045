// The whole panel through the real modules: panel-file and scenario faults
// as one line naming file and line, the simulator stand-in's answers, clicks
// routed to scaled gauges, cached drawing against full drawing, and the
// shipped scenarios end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "commands/commands.h"
#include "base/error.h"
#include "drawing/png.h"
#include "module_harness.h"
#include "panel/panel.h"
#include "panel/panel_painter.h"
#include "scenario/scenario.h"
#include "scenario/scenario_run.h"
#include "panel/simulator.h"

namespace {

// Loads panels from text or from files with real gauge modules, drives them with variables, clicks
// and scenarios, and compares messages, events, logs and pixels with what is expected. Many tests
// share mixed_panel and open_panel, which turns a load fault into a text to compare. The drawing
// tests feed a Simulator bound to the panel's variables, run a frame, then let a caching and a
// full painter paint that same state, which must agree. Positions written as sums are a gauge's
// place on its panel plus an offset inside the gauge, so moving a gauge means changing them too.
const std::string source_dir = SOURCE_DIR;
const std::string modules = MODULE_DIR;

std::string out_dir(const std::string& name)
{
    // The folder is created but not emptied, so files of an earlier run stay; tests that copy
    // modules into it remove it beforehand.
    std::string dir = std::string(TEST_OUTPUT_DIR) + "/" + name;
    std::filesystem::create_directories(dir);
    return dir;
}

// Eight gauges, four of them scaled (one by default width), none at the
// panel's origin colour so transparency shows.
const char* mixed_panel = R"(
[panel]
size=900,520
background_color=10,20,30
gauge00=fallowby!fallowby, 0, 0, 200
gauge01=elsmere!kestle, 210, 0
gauge02=bellhurst!Velden DME 1, 400, 0, 212
gauge03=hasketon!hasketon, 620, 0, 110
gauge04=ardwick!ardwick, 740, 0, 150
gauge05=greythorn!greythorn, 0, 210, 306
gauge06=corvane!Tolvar Zemk Fuel Flow 1, 320, 210, 255
gauge07=dunholt!Tolvar Zemk Oil Pressure Gauge.1, 590, 210, 300
)";

std::unique_ptr<Panel> open_panel(const std::string& text, std::string& error)
{
    // Reading the text and loading the modules both report by throwing HostError, so one catch
    // serves both. A null result means the error text is set; on success the error is left as the
    // caller gave it.
    try {
        return std::make_unique<Panel>(parse_panel(text, "test.ini"), modules);
    } catch (const HostError& e) {
        error = e.what();
        return nullptr;
    }
}

// ------------------------------------------------------------ panel files

struct FileFault {
    const char* name;
    const char* text;
    // Must stand at the very beginning of the message, which pins both the file name and the line
    // number. Faults of the whole file, such as a missing size, have no line number here.
    const char* where;  // start of the message
    // May stand anywhere after that, so a case can quote just the telling part of a long message.
    const char* fault;
};

class PanelFileFaults : public ::testing::TestWithParam<FileFault> {};

TEST_P(PanelFileFaults, OneLineNamingFileLineAndFault)
{
    const FileFault& c = GetParam();
    std::string error;
    std::unique_ptr<Panel> panel = open_panel(c.text, error);
    ASSERT_FALSE(panel) << "loaded although " << c.fault;
    // rfind with position 0 can match at the beginning of the string and nowhere else, which makes
    // it a starts-with test.
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    // A load gathers all its faults into one text with a line for each, so a line break here would
    // mean that the single mistake was reported as several.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // Whatever was installed before the fault is gone: the modules load and
    // install again.
    std::string again;
    std::unique_ptr<Panel> good = open_panel(mixed_panel, again);
    ASSERT_TRUE(good) << again;
    EXPECT_TRUE(good->frame()) << good->error();
}

#define PANEL "[panel]\nsize=600,400\n"

// The boundary cases are chosen tightly. In Overlap the first gauge is 255 wide from 0 and ends at
// column 254, and the second starts at 254,254, so they share a single pixel. In OutsideThePanel
// the right edge is 400 + 255 = 655 against a width of 600.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelFileFaults,
    ::testing::Values(
        FileFault{"UnknownKey", PANEL "colour=1,2,3\n", "test.ini:3: ", "unknown key \"colour\""},
        FileFault{"NoEquals", PANEL "gauge00 corvane!x, 0, 0\n", "test.ini:3: ", "malformed line"},
        FileFault{"UnknownSection", "[window]\nsize=10,10\n", "test.ini:1: ", "unknown section [window]"},
        FileFault{"BeforeSection", "size=10,10\n[panel]\n", "test.ini:1: ", "before the [panel] section"},
        FileFault{"SizeMalformed", "[panel]\nsize=600\n", "test.ini:2: ", "malformed size"},
        FileFault{"ColourOutOfRange", PANEL "background_color=1,2,300\n", "test.ini:3: ", "malformed background_color"},
        FileFault{"KeyAgain", PANEL "size=10,10\n", "test.ini:3: ", "key \"size\" given again (first on line 2)"},
        FileFault{"NoSize", "[panel]\ngauge00=corvane!Tolvar Zemk Fuel Flow 1, 0, 0\n", "test.ini: ", "no size"},
        FileFault{"NoGauges", PANEL, "test.ini: ", "no gauge lines"},
        FileFault{"GaugeTooFewFields", PANEL "gauge00=corvane!Tolvar Zemk Fuel Flow 1, 0\n", "test.ini:3: ",
                  "malformed gauge line"},
        FileFault{"GaugeBadPosition", PANEL "gauge00=corvane!Tolvar Zemk Fuel Flow 1, 0, ten\n", "test.ini:3: ",
                  "malformed position"},
        FileFault{"GaugeBadWidth", PANEL "gauge00=corvane!Tolvar Zemk Fuel Flow 1, 0, 0, 0\n", "test.ini:3: ",
                  "malformed width"},
        FileFault{"GaugeNoName", PANEL "gauge00=corvane!, 0, 0\n", "test.ini:3: ", "without a gauge name"},
        FileFault{"MissingModule", PANEL "gauge00=nowhere!x, 0, 0\n", "test.ini:3: ", "module file nowhere.gau not found"},
        // A module is a name in the modules folder, nothing else.
        FileFault{"ModuleWithFolder", PANEL "gauge00=sub/corvane!x, 0, 0\n", "test.ini:3: ",
                  "module \"sub/corvane.gau\" is a path, not a module name"},
        FileFault{"ModuleUp", PANEL "gauge00=..\\modules\\corvane!x, 0, 0\n", "test.ini:3: ", "is a path"},
        FileFault{"ModuleAbsolute", PANEL "gauge00=/tmp/corvane.gau!x, 0, 0\n", "test.ini:3: ", "is a path"},
        FileFault{"ModuleDrive", PANEL "gauge00=C:corvane.gau!x, 0, 0\n", "test.ini:3: ", "names a drive"},
        FileFault{"ModuleDotDot", PANEL "gauge00=..!x, 0, 0\n", "test.ini:3: ", "module \"..\" is a folder"},
        FileFault{"ModuleAux", PANEL "gauge00=AUX!x, 0, 0\n", "test.ini:3: ", "module \"AUX.gau\" is a device name"},
        FileFault{"ModuleCom1", PANEL "gauge00=com1.gau!x, 0, 0\n", "test.ini:3: ", "is a device name"},
        FileFault{"ModuleNulExtension", PANEL "gauge00=Nul.txt!x, 0, 0\n", "test.ini:3: ", "is a device name"},
        FileFault{"ModuleLpt9", PANEL "gauge00=LPT9!x, 0, 0\n", "test.ini:3: ", "is a device name"},
        FileFault{"ModuleCon", PANEL "gauge00=con .gau!x, 0, 0\n", "test.ini:3: ", "is a device name"},
        FileFault{"MissingGauge", PANEL "\ngauge00=corvane!Fuel Flow 2, 0, 0\n", "test.ini:4: ",
                  "no gauge named \"Fuel Flow 2\" (its gauges: \"Tolvar Zemk Fuel Flow 1\")"},
        FileFault{"OutsideThePanel", PANEL "gauge00=corvane!Tolvar Zemk Fuel Flow 1, 400, 0, 255\n", "test.ini:3: ",
                  "lies outside the panel of 600 x 400"},
        FileFault{"NegativePosition", PANEL "gauge00=corvane!Tolvar Zemk Fuel Flow 1, -1, 0\n", "test.ini:3: ",
                  "lies outside the panel"},
        FileFault{"Overlap",
                  PANEL "gauge00=corvane!Tolvar Zemk Fuel Flow 1, 0, 0, 255\n"
                        "gauge01=dunholt!Tolvar Zemk Oil Pressure Gauge.1, 254, 254, 100\n",
                  "test.ini:4: ", "overlaps gauge \"Tolvar Zemk Fuel Flow 1\" of line 3"},
        FileFault{"SameGaugeTwice",
                  PANEL "gauge00=hasketon!hasketon, 0, 0\ngauge01=hasketon.gau!hasketon, 300, 0\n", "test.ini:4: ",
                  "already on the panel (line 3)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelFile, EveryFaultOfTheFileInOneRun)
{
    // Five layout faults and a syntax fault: one run, a line for each, in
    // file order, each naming its line.
    const std::string path = out_dir("five_faults") + "/five.ini";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before Panel::load reads it.
    std::ofstream(path) << PANEL
        "gauge00=nowhere!x, 0, 0\n"
        "gauge01=corvane!tolvar zemk fuel flow 1, 0, 0, 100\n"
        "gauge02=hasketon!hasketon, 0, 0\n"
        "gauge03=dunholt!Tolvar Zemk Oil Pressure Gauge.1, 10, 10, 100\n"
        "gauge04=fallowby!fallowby, 550, 0, 200\n"
        "gauge05=hasketon!hasketon, 300, 0\n"
        "colour=1,2,3\n";
    std::string error;
    try {
        Panel::load(path, modules);
        // FAIL leaves the test at once with a return, not an exception, so the catch below does
        // not see it.
        FAIL() << "loaded";
    } catch (const HostError& e) {
        error = e.what();
    }
    const char* expected[] = {
        ":3: module file nowhere.gau not found",
        ":4: corvane.gau: no gauge named \"tolvar zemk fuel flow 1\"",
        ":6: gauge \"Tolvar Zemk Oil Pressure Gauge.1\" overlaps gauge \"hasketon\" of line 5",
        ":7: gauge \"fallowby\" at 550,0, 200 x 200 pixels (width given on its line), lies outside the panel of 600 x 400",
        ":8: gauge \"hasketon\" of hasketon.gau is already on the panel (line 5)",
        ":9: unknown key \"colour\"",
    };
    std::vector<std::string> lines;
    // Splits at line breaks. At the last piece find returns npos, min turns that into the size,
    // and the next start is size + 1, which ends the loop. The <= means that a line break at the
    // very end would add an empty piece and fail the count below.
    for (size_t at = 0; at <= error.size();) {
        size_t nl = std::min(error.find('\n', at), error.size());
        lines.push_back(error.substr(at, nl - at));
        at = nl + 1;
    }
    // Fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(lines.size(), std::size(expected)) << error;
    // The syntax fault is found first, while reading; the layout follows in line order.
    std::rotate(lines.begin(), lines.begin() + 1, lines.end());
    for (size_t i = 0; i < lines.size(); ++i) {
        // Load was given a path, so here the messages begin with that full path and not with a
        // bare file name.
        EXPECT_EQ(lines[i].rfind(path, 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    }
}

TEST(PanelFile, GaugesTouchingEdgeToEdgeAndDefaultWidths)
{
    // The first gauge covers columns 0 to 113 and the second starts at 114, so they share an edge
    // but no pixel, and the overlap check has to accept that.
    std::string error;
    std::unique_ptr<Panel> panel = open_panel(PANEL "pixels_per_mm=2\n"
                                                    "gauge00=corvane!Tolvar Zemk Fuel Flow 1, 0, 0\n"
                                                    "gauge01=dunholt!Tolvar Zemk Oil Pressure Gauge.1, 114, 0\n",
                                              error);
    ASSERT_TRUE(panel) << error;
    // 57 mm at 2 pixels per millimetre: 114 pixels, the height in proportion.
    const PanelGauge& g = panel->gauges()[0];
    EXPECT_EQ(g.width, 114);
    EXPECT_EQ(g.height, 114);
    // The scale is panel pixels per background pixel: the width of 114 over the background's 255.
    EXPECT_DOUBLE_EQ(g.scale, 114.0 / 255.0);
    EXPECT_EQ(panel->gauges()[1].x, 114);
}

// A line may name only the module when the module holds one gauge.
TEST(PanelFile, ModuleAloneNamesItsOneGauge)
{
    // The panel line holds no gauge name, so the name compared below can come only from the module
    // itself.
    std::string error;
    std::unique_ptr<Panel> panel = open_panel(PANEL "gauge00=dunholt, 10, 10\n", error);
    ASSERT_TRUE(panel) << error;
    EXPECT_EQ(panel->gauges()[0].line.gauge, "Tolvar Zemk Oil Pressure Gauge.1");
    EXPECT_NE(panel->size_line(0).find("dunholt!Tolvar Zemk Oil Pressure Gauge.1"), std::string::npos)
        << panel->size_line(0);
    try {
        // A module with two gauges leaves the choice open, so the line is refused and the message
        // lists both names to pick from.
        Panel two(parse_panel(PANEL "gauge00=fx_two_gauges, 0, 0\n", "test.ini"), FIXTURE_DIR);
        FAIL() << "a module of two gauges named without a gauge";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("test.ini:3: fx_two_gauges.gau: holds 2 gauges (\"fixture\", \"fixture two\")"),
                  std::string::npos)
            << e.what();
    }
}

TEST(PanelFile, ModulesBesideThePanelFile)
{
    // A panel file next to the modules needs no --modules.
    const std::string path = modules + "/beside.ini";
    // Written into the modules folder itself, which is why the file is removed again at the end of
    // the test.
    std::ofstream(path) << PANEL "gauge00=hasketon!hasketon, 10, 10\n";
    std::unique_ptr<Panel> panel;
    try {
        panel = Panel::load(path);
    } catch (const HostError& e) {
        FAIL() << e.what();
    }
    EXPECT_EQ(panel->gauges().size(), 1u);
    panel.reset();
    std::filesystem::remove(path);
}

TEST(PanelFile, ModuleThatIsAFolderIsRefused)
{
    const std::string dir = out_dir("folder_module");
    // A folder with exactly the name a module file would have, so a check for mere existence would
    // let it through.
    std::filesystem::create_directories(dir + "/corvane.gau");
    try {
        Panel panel(parse_panel(PANEL "gauge00=corvane!Tolvar Zemk Fuel Flow 1, 0, 0\n", "test.ini"), dir);
        FAIL() << "a folder loaded as a module";
    } catch (const HostError& e) {
        const std::string line = e.what();
        // Checked in two parts because the folder's path, which depends on the machine, stands
        // between them.
        EXPECT_EQ(line.rfind("test.ini:3: module file corvane.gau in ", 0), 0u) << line;
        EXPECT_NE(line.find(" is a folder, not a module file"), std::string::npos) << line;
    }
}

// ------------------------------------------------------------ clicks

TEST(PanelClicks, RoutedToTheGaugeUnderThePixelInItsBackgroundPixels)
{
    std::string error;
    std::unique_ptr<Panel> panel = open_panel(mixed_panel, error);
    ASSERT_TRUE(panel) << error;
    ASSERT_TRUE(panel->frame());
    Variables& v = panel->variables();
    // The expected background pixels fit a mapping from the centre of the panel pixel. For kestle,
    // (56 + 0.5) * 437 / 171 is 144.4, so 144, where 56 alone would give 143. For hasketon, 73.5 /
    // 2 gives 36, the last column of its area, and 74.5 / 2 gives 37, the first one past it.
    struct Case {
        int x, y;
        // The index in the panel's gauge list, which follows the order of the lines in
        // mixed_panel; -1 when no gauge lies under the pixel.
        int gauge;
        int bx, by;
        uint32_t event;  // 0: none
    } cases[] = {
        // hasketon at 620,0 scaled 2: its one area spans background 0..36 x 0..73.
        {620 + 73, 147, 3, 36, 73, 0x10347},
        {620 + 74, 10, 3, 37, 5, 0},
        // kestle at 210,0 at 171/437: ON at background 125..160 x 25..60.
        {210 + 56, 17, 1, 144, 44, 0x10100},
        // TST, no area, only the parent.
        {210 + 76, 37, 1, 195, 95, 0},
        // Between the gauges.
        {205, 5, -1, 0, 0, 0},
        {899, 519, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Events pile up in the variables, so they are cleared before each click; otherwise the
        // count of one below would include those of earlier cases.
        v.clear_key_events();
        PanelClick click;
        // A click that hits no gauge still returns true. Success here means that no fault
        // occurred, and the hit is read from the PanelClick.
        ASSERT_TRUE(panel->click(c.x, c.y, &click)) << panel->error();
        EXPECT_EQ(click.gauge, c.gauge) << c.x << "," << c.y;
        if (c.gauge >= 0) {
            EXPECT_EQ(click.background_x, c.bx) << c.x << "," << c.y;
            EXPECT_EQ(click.background_y, c.by) << c.x << "," << c.y;
        }
        if (c.event) {
            // Fatal, so that the next line does not index an empty list.
            ASSERT_EQ(v.key_events().size(), 1u) << panel->describe(click);
            EXPECT_EQ(v.key_events()[0].id, c.event);
        } else {
            EXPECT_TRUE(v.key_events().empty()) << panel->describe(click);
        }
    }
}

// ------------------------------------------------------------ the stand-in

struct Act {
    // Decides which kind of act this is: non-zero sends the event and the other two fields are not
    // read, zero sets the token to the value.
    uint32_t event;  // 0: a set
    uint32_t token;
    double value;
};
Act ev(uint32_t e) { return {e, 0, 0}; }
Act put(uint32_t t, double v) { return {0, t, v}; }

struct Answer {
    const char* name;
    // Done in this order against a fresh simulator, so an earlier act is the state a later one
    // starts from.
    std::vector<Act> acts;
    std::vector<std::pair<uint32_t, double>> expected;  // what the gauges see
    bool unknown = false;  // the last event is not the stand-in's
};

class StandIn : public ::testing::TestWithParam<Answer> {};

TEST_P(StandIn, AnswersTheGaugesEvents)
{
    Variables v;
    // Bound to the variables before anything is sent, so that it hears the events and writes its
    // answers back into the same variables the test reads.
    Simulator sim(v);
    bool known = true;
    for (const Act& a : GetParam().acts) {
        if (a.event) {
            // The log is measured around a single event. It must have grown by one when
            // send_key_event returns, so the answer comes within the call and not at some later
            // update.
            const size_t before = sim.log().size();
            v.send_key_event(a.event, 0);
            ASSERT_EQ(sim.log().size(), before + 1) << "every event is logged";
            // Overwritten at each event, so after the loop it speaks for the last one.
            known = sim.log().back().find("unknown") == std::string::npos;
        } else {
            // Set through the simulator and not directly on the variables, because the simulator
            // may withhold a value: in DmeHoldFreezes token 31 is set to 5 during the hold and
            // still reads 10.
            sim.set(a.token, a.value);
        }
    }
    EXPECT_EQ(!known, GetParam().unknown) << sim.log().back();
    for (auto [token, value] : GetParam().expected) {
        EXPECT_DOUBLE_EQ(v.get(token), value) << "token " << hex(token) << "; log: " << sim.log().back();
    }
}

// Taken from the simulator's own constant, so the expected trims follow if it changes.
// TrimUpStopsAtOne sends 20 ups from a fresh start and expects exactly 1, which needs a step of at
// least 0.05.
const double step = trim_step;

// Modes are toggles that also switch the autopilot on: 0x10106 sets 0x6A and 0x67, and sent again
// it clears 0x6A but leaves 0x67. Values set around a hold are not lost: in DmeNormalReleases
// tokens 31 and 32 read the last values set, 5 and 140, once 0x1012A is sent. Down, down, up
// leaves the trim one step below zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, StandIn,
    ::testing::Values(
        Answer{"ApOn", {ev(0x10100)}, {{0x67, 1}, {0x6A, 0}}},
        Answer{"ModeEngagesAutopilot", {ev(0x10106)}, {{0x6A, 1}, {0x67, 1}}},
        Answer{"ModeTogglesOffAndAutopilotStays", {ev(0x10106), ev(0x10106)}, {{0x6A, 0}, {0x67, 1}}},
        Answer{"Att", {ev(0x100BA)}, {{0x6E, 1}, {0x67, 1}}},
        Answer{"Alt", {ev(0x10107)}, {{0x6C, 1}}},
        Answer{"Yd", {ev(0x10101)}, {{0x72, 1}}},
        Answer{"Nav", {ev(0x100C1)}, {{0x69, 1}}},
        Answer{"Apr", {ev(0x100BC)}, {{0x70, 1}}},
        Answer{"Rev", {ev(0x100C0)}, {{0x71, 1}}},
        Answer{"OffReleasesAll",
               {ev(0x10100), ev(0x10106), ev(0x100BA), ev(0x10107), ev(0x10101), ev(0x100C1), ev(0x100BC),
                ev(0x100C0), ev(0x100FF)},
               {{0x67, 0}, {0x6A, 0}, {0x6E, 0}, {0x6C, 0}, {0x72, 0}, {0x69, 0}, {0x70, 0}, {0x71, 0}}},
        Answer{"TrimDown", {ev(0x10167)}, {{0x78, -step}}},
        Answer{"TrimDownDownUp", {ev(0x10167), ev(0x10167), ev(0x10166)}, {{0x78, -step}}},
        Answer{"TrimUpStopsAtOne", std::vector<Act>(20, ev(0x10166)), {{0x78, 1.0}}},
        Answer{"TrimFromASetValue", {put(0x78, 0.5), ev(0x10167)}, {{0x78, 0.5 - step}}},
        Answer{"NavGps", {ev(0x10347)}, {{848, 1}}},
        Answer{"NavGpsBack", {ev(0x10347), ev(0x10347)}, {{848, 0}}},
        Answer{"DmeHoldFreezes", {put(31, 10), put(32, 150), ev(0x1012F), put(31, 5), put(32, 140)},
               {{31, 10}, {32, 150}}},
        Answer{"DmeNormalReleases",
               {put(31, 10), put(32, 150), ev(0x1012F), put(31, 5), ev(0x1012F), put(32, 140), ev(0x1012A)},
               {{31, 5}, {32, 140}}},
        Answer{"DmeNormalWithoutHold", {put(31, 7), ev(0x1012A)}, {{31, 7}}},
        Answer{"OtherTokensNotHeld", {ev(0x1012F), put(61, 120)}, {{61, 120}}},
        Answer{"UnknownEventChangesNothing", {put(0x67, 1), ev(0x12345)}, {{0x67, 1}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ scenarios

struct ScenarioFault {
    const char* name;
    const char* text;
    // The beginning of the message, with file name and line. NoSteps is a fault of the whole text
    // and so has no line number.
    const char* where;
    const char* fault;
};

class ScenarioFaults : public ::testing::TestWithParam<ScenarioFault> {};

TEST_P(ScenarioFaults, OneLineNamingFileLineAndFault)
{
    try {
        parse_scenario(GetParam().text, "s.scenario");
        // Reached when the text was accepted; it ends the case as failed, since no message exists
        // to compare.
        FAIL() << "parsed although " << GetParam().fault;
    } catch (const HostError& e) {
        const std::string error = e.what();
        EXPECT_EQ(error.rfind(GetParam().where, 0), 0u) << error;
        EXPECT_NE(error.find(GetParam().fault), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioFaults,
    ::testing::Values(
        ScenarioFault{"UnknownStep", "wait 3\n", "s.scenario:1: ", "unknown step \"wait\""},
        ScenarioFault{"UnknownCommand", "at 0 set 61 = 1\nat 1 press 3\n", "s.scenario:2: ", "unknown command \"press\""},
        ScenarioFault{"NoTime", "at set 61 = 1\n", "s.scenario:1: ", "malformed step"},
        ScenarioFault{"TimeGoesBack", "at 2 set 61 = 1\n# note\nat 1 set 61 = 2\n", "s.scenario:3: ", "goes back"},
        ScenarioFault{"SetWithoutEquals", "at 0 set 61 1\n", "s.scenario:1: ", "malformed set"},
        ScenarioFault{"BadToken", "at 0 set x61 = 1\n", "s.scenario:1: ", "unknown token \"x61\""},
        ScenarioFault{"BadValue", "at 0 set 61 = fast\n", "s.scenario:1: ", "malformed value \"fast\""},
        ScenarioFault{"RampWithoutTime", "at 0 ramp 61 to 100\n", "s.scenario:1: ", "malformed ramp"},
        ScenarioFault{"RampOverNothing", "at 0 ramp 61 to 100 over 0\n", "s.scenario:1: ", "malformed ramp time"},
        ScenarioFault{"ClickOneNumber", "at 0 click 100\n", "s.scenario:1: ", "malformed click"},
        ScenarioFault{"FailKeyZero", "at 0 fail 0\n", "s.scenario:1: ", "failure key 0"},
        ScenarioFault{"ExpectMalformed", "at 0 expect 61 120\n", "s.scenario:1: ", "malformed expect"},
        ScenarioFault{"SnapshotBadName", "at 0 snapshot a/b\n", "s.scenario:1: ", "malformed snapshot"},
        ScenarioFault{"SnapshotTwice", "at 0 snapshot a\nat 1 snapshot a\n", "s.scenario:2: ", "used again"},
        ScenarioFault{"RateLate", "at 0 set 61 = 1\nrate 60\n", "s.scenario:2: ", "before the first step"},
        ScenarioFault{"EndBeforeLastStep", "at 5 set 61 = 1\nend 4\n", "s.scenario:2: ", "before the last step"},
        ScenarioFault{"NoSteps", "title nothing\n", "s.scenario: ", "no steps"},
        ScenarioFault{"ClickUnknownEvent", "at 0 click elsmere ap_engaged\n", "s.scenario:1: ", "unknown event \"ap_engaged\""},
        ScenarioFault{"ClickAreaWithoutNumber", "at 0 click elsmere area\n", "s.scenario:1: ", "malformed click"},
        ScenarioFault{"UnknownName", "at 0 set airspeed = 1\n", "s.scenario:1: ", "unknown token \"airspeed\""},
        ScenarioFault{"TokenForEvent", "at 0 expect event ap_engaged\n", "s.scenario:1: ", "unknown event \"ap_engaged\""},
        ScenarioFault{"UnknownFailure", "at 0 fail engine_fire\n", "s.scenario:1: ", "unknown failure key \"engine_fire\""},
        ScenarioFault{"ShownWithoutElement", "at 0 expect text gauge00 = 5\n", "s.scenario:1: ", "malformed expect"},
        ScenarioFault{"ShownBadElement", "at 0 expect value gauge00 element x = 5\n", "s.scenario:1: ",
                      "malformed expect"},
        ScenarioFault{"ImageNotWhole", "at 0 expect image gauge00 element 3 = 1.5\n", "s.scenario:1: ",
                      "malformed expect image"},
        ScenarioFault{"HiddenWithValue", "at 0 expect hidden gauge00 element 3 = 1\n", "s.scenario:1: ",
                      "malformed expect"}),
    [](const auto& info) { return std::string(info.param.name); });

Scenario scenario_text(const std::string& text)
{
    // The name is not opened as a file; it is the prefix that failures carry, as in t.scenario:6
    // below.
    return parse_scenario(text, "t.scenario");
}

TEST(Scenario, RampsAndExpectationsAtTheUpdateRate)
{
    std::string error;
    std::unique_ptr<Panel> panel = open_panel(mixed_panel, error);
    ASSERT_TRUE(panel) << error;
    // The ramp goes from 100 to 200 between seconds 1 and 3, so it reads 150 at second 2, with a
    // small tolerance for the division. At second 3 it must have arrived exactly.
    ScenarioResult r = run_scenario(*panel,
                                    scenario_text("rate 10\n"
                                                  "at 0 set 61 = 100\n"
                                                  "at 1 ramp 61 to 200 over 2\n"
                                                  "at 2 expect 61 = 150 within 1e-9\n"
                                                  "at 3 expect 61 = 200\n"
                                                  "at 3.5 expect 61 = 199\n"  // fails: line 6
                                                  "at 4 click 5, 515\n"
                                                  "at 4 expect no event\n"),
                                    {});
    // Both ends count: the last step is at second 4, and 4 * 10 updates plus the one at time 0
    // make 41.
    EXPECT_EQ(r.updates, 41);
    EXPECT_EQ(r.expectations, 4);
    EXPECT_EQ(r.failed, 1);
    // Fatal, because the message is read from the first entry next.
    ASSERT_EQ(r.failures.size(), 1u);
    // A failure repeats the token as written and adds its name, so 61 is followed by airspeed_kt.
    EXPECT_EQ(r.failures[0].rfind("t.scenario:6: expected 61 (airspeed_kt) = 199", 0), 0u) << r.failures[0];
    bool logged_click = false;
    for (const std::string& line : r.log) {
        logged_click = logged_click || line.find("click 5,515: outside every gauge, nothing happens") != std::string::npos;
    }
    EXPECT_TRUE(logged_click);
}

TEST(Scenario, FailedExpectationMakesTheCommandFail)
{
    const std::string dir = out_dir("failing");
    const std::string path = dir + "/failing.scenario";
    // The click sends 0x10100 while the scenario expects 0x100FF, so the second line fails
    // although an event was sent.
    std::ofstream(path) << "at 0 click 483, 59\nat 0 expect event 0x100FF\n";
    std::ostringstream out, err;
    const int status =
        run_cli({"run", source_dir + "/panels/turboprop.ini", path, "--out", dir, "--modules", modules}, out, err);
    // A failed expectation ends with 1; the command line faults further down end with 2.
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.str().find("failing.scenario:2: expected event 0x100FF"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("0x10100"), std::string::npos) << err.str();  // what was sent instead
}

// Snapshots to keep (the README's) in the smallest encoding, the same
// pixels as the fast one a run writes by default.
TEST(Scenario, SmallPicturesAreTheSamePixelsSmaller)
{
    const std::string scenario = out_dir("pictures") + "/pictures.scenario";
    std::ofstream(scenario) << "at 0 set airspeed_kt = 142\nat 1 snapshot shot\n";
    // Index 0 is the run with the default encoding, index 1 the one with small pictures.
    Canvas picture[2];
    std::uintmax_t bytes[2] = {};
    for (int small = 0; small < 2; ++small) {
        // Two folders, because a second run into the same one would replace the first run's files.
        const std::string dir = out_dir(small ? "pictures_small" : "pictures_fast");
        std::vector<std::string> args = {"run", source_dir + "/panels/turboprop.ini", scenario, "--out", dir,
                                         "--modules", modules};
        if (small) args.push_back("--small-pictures");
        std::ostringstream out, err;
        ASSERT_EQ(run_cli(args, out, err), 0) << err.str();
        std::string fault;
        // Decoded before comparing: the two files must differ in bytes and be equal in pixels.
        ASSERT_TRUE(read_png(dir + "/shot.png", picture[small], fault)) << fault;
        bytes[small] = std::filesystem::file_size(dir + "/shot.png");
    }
    EXPECT_EQ(picture[0].pixels, picture[1].pixels);
    // Strictly smaller, so an option that was accepted but had no effect would fail here.
    EXPECT_LT(bytes[1], bytes[0]);
}

TEST(Scenario, CommandLineFaults)
{
    std::ostringstream out, err;
    // The first call lacks the scenario and the second lacks --out. Both are refused for their
    // arguments, before any file matters.
    EXPECT_EQ(run_cli({"run", source_dir + "/panels/turboprop.ini", "--out", "x"}, out, err), 2);
    EXPECT_EQ(run_cli({"run", "a.ini", "b.scenario"}, out, err), 2);
    // A fresh stream, since err already holds the messages of the two calls above and this one is
    // compared whole.
    std::ostringstream err2;
    EXPECT_EQ(run_cli({"run", "missing.ini", source_dir + "/scenarios/approach.scenario", "--out",
                       out_dir("missing")},
                      out, err2),
              2);
    EXPECT_EQ(err2.str(), "missing.ini: cannot read the panel file: no such file\n");
}

// Each gauge's rectangle differs between some two snapshots.
void expect_every_gauge_changes(const Panel& panel, const ScenarioResult& r)
{
    // In a helper a fatal assertion returns from the helper alone; the calling test goes on.
    ASSERT_GE(r.snapshots.size(), 2u);
    for (size_t g = 0; g < panel.gauges().size(); ++g) {
        const PanelGauge& pg = panel.gauges()[g];
        bool changed = false;
        // Comparing neighbours is enough: if any two snapshots differ at a pixel, some
        // neighbouring pair between them differs there too.
        for (size_t k = 1; k < r.snapshots.size() && !changed; ++k) {
            const Canvas& a = r.snapshots[k - 1].canvas;
            const Canvas& b = r.snapshots[k].canvas;
            // Only the gauge's own rectangle is searched, so movement in the gauge beside it
            // cannot count for this one. The flag in each condition ends all the loops at the
            // first difference.
            for (int y = pg.y; y < pg.y + pg.height && !changed; ++y) {
                for (int x = pg.x; x < pg.x + pg.width && !changed; ++x) {
                    changed = a.at(x, y) != b.at(x, y);
                }
            }
        }
        EXPECT_TRUE(changed) << panel.label(static_cast<int>(g)) << " looks the same in every snapshot";
    }
}

class ShippedScenarios : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedScenarios, RunEndToEndWithEveryExpectationMet)
{
    const std::string name = GetParam();
    std::unique_ptr<Panel> panel;
    Scenario sc;
    // A broken panel or scenario throws, and catching it here puts the loader's own message into
    // the test report.
    try {
        panel = Panel::load(source_dir + "/panels/turboprop.ini", modules);
        sc = read_scenario_file(source_dir + "/scenarios/" + name + ".scenario");
    } catch (const HostError& e) {
        FAIL() << e.what();
    }
    const std::string dir = out_dir(name);
    ScenarioResult r = run_scenario(*panel, sc, {true, dir});
    // Kept apart from failed expectations: a fault is reported in its own text, and without this
    // check it could go unnoticed while the failed count is 0.
    EXPECT_TRUE(r.fault.empty()) << r.fault;
    // The first failure is picked up only if there is one, so an empty list is not indexed.
    EXPECT_EQ(r.failed, 0) << (r.failures.empty() ? "" : r.failures[0]);
    // A lower bound, so that a scenario that has lost its expectations does not pass for having
    // none that failed.
    EXPECT_GE(r.expectations, 15);
    EXPECT_TRUE(std::filesystem::file_size(dir + "/contact_sheet.png") > 10000);
    EXPECT_TRUE(std::filesystem::file_size(dir + "/events.log") > 1000);
    for (const Snapshot& s : r.snapshots) {
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + s.name + ".png")) << s.name;
    }
    expect_every_gauge_changes(*panel, r);
    // A click in a shipped scenario may send only events that the simulator answers; one it does
    // not know would otherwise leave just a line in the log.
    for (const std::string& line : r.log) {
        EXPECT_EQ(line.find("unknown to the simulator"), std::string::npos) << line;
    }
}

// These names serve both as the scenario file's name and as the output folder's.
INSTANTIATE_TEST_SUITE_P(Shipped, ShippedScenarios, ::testing::Values("approach", "takeoff_climb_cruise"));

// ------------------------------------------------------------ drawing

// Every needle's token somewhere on its scale, by one phase s in -1..1.
void sweep(Simulator& sim, double s)
{
    // The centre and the swing give the range: 150 + 120 * s runs from 30 at s = -1 to 270 at s =
    // 1.
    sim.set(61, 150 + 120 * s);
    sim.set(0x8A, 900 + 900 * s);
    sim.set(0x94, 8000 + 8000 * s);
    // Runs against the line above: at s = 1 that token is at 16000 and this one at 0, so two
    // needles fed from them cross instead of moving together.
    sim.set(0x93, 8000 - 8000 * s);
    sim.set(643, 50 + 50 * s);
    sim.set(0x148, 8000 + 8000 * s);
    sim.set(31, 40 + 30 * s);
    sim.set(32, 150 + 100 * s);
}

// The cached picture a against the full drawing b: the first pixel that
// differs, and the gauge it lies in.
::testing::AssertionResult same_pixels(const Canvas& a, const Canvas& b, const Panel& panel)
{
    // Must come first: mismatch walks the second picture for the length of the first and would
    // read past the end of a shorter one.
    if (a.pixels.size() != b.pixels.size()) return ::testing::AssertionFailure() << "pictures of different sizes";
    auto diff = std::mismatch(a.pixels.begin(), a.pixels.end(), b.pixels.begin());
    if (diff.first == a.pixels.end()) return ::testing::AssertionSuccess();
    // Pixels lie row by row, so the index gives the column by remainder and the row by division:
    // in a picture 900 wide, index 1805 is 5,2.
    const int i = static_cast<int>(diff.first - a.pixels.begin());
    return ::testing::AssertionFailure() << "pixel " << i % a.width << "," << i / a.width << " is " << std::hex
                                         << *diff.first << " cached, " << *diff.second << " drawn in full, in "
                                         << panel.label(panel.gauge_at(i % a.width, i / a.width));
}

// Pixels that differ between two pictures but lie in none of the boxes the
// painter said it changed; boxes that overlap count too.
long changed_outside(const Canvas& now, const Canvas& before, const std::vector<Box>& changed)
{
    long outside = 0;
    // Overlapping pairs go into the same sum as stray pixels, so a result of 0 states two things:
    // all changes are covered, and no two boxes share a pixel.
    for (size_t i = 0; i < changed.size(); ++i) {
        for (size_t k = i + 1; k < changed.size(); ++k) outside += !changed[i].meet(changed[k]).empty();
    }
    for (int y = 0; y < now.height; ++y) {
        for (int x = 0; x < now.width; ++x) {
            if (now.at(x, y) == before.at(x, y)) continue;
            bool held = false;
            // The right and lower bounds are exclusive, so a box from 10 to 74 holds columns 10 to
            // 73.
            for (const Box& box : changed) held = held || (x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1);
            outside += !held;
        }
    }
    return outside;
}

TEST(PanelDrawing, CachedPicturesEqualFullDrawingPixelForPixel)
{
    std::string error;
    std::unique_ptr<Panel> panel = open_panel(mixed_panel, error);
    ASSERT_TRUE(panel) << error;
    Simulator sim(panel->variables());
    // Both painters read the same panel; they differ only in whether earlier work is reused, so
    // any difference in the pictures comes from the cache.
    PanelPainter cached(true), full(false);
    long cached_pixels = 0, full_pixels = 0;
    // The phase advances 0.1 a frame, so 150 frames take the needles through more than two full
    // swings. The events below have different periods, so they meet in changing combinations.
    for (int f = 0; f < 150; ++f) {
        const double s = std::sin(f * 0.1);
        sweep(sim, s);
        // Off at frames 0, 60 and 120 and on at 30 and 90, so the dial is both hidden and brought
        // back while the cache holds its picture.
        if (f % 30 == 0) sim.set(10, (f / 30) % 2);                  // flaps dial shown, hidden
        // Set at frame 25, cleared at 75 and set again at 125, so the cache has to follow both
        // into the failure and out of it.
        if (f % 50 == 25) panel->failures().set(1, (f / 50) % 2 == 0);  // needles freeze, lamps dark, text blank
        if (f % 20 == 5) panel->click(400 + 148, 162);               // DME mode: knob pictures
        if (f % 45 == 10) panel->click(400 + 51, 169);               // DME hold
        if (f % 10 == 3) panel->click(620 + 36, 74);                 // NAV/GPS lever
        // Frames 7, 37, 67 click row 17 and frames 22, 52, 82 click row 37, so on and off take
        // turns.
        if (f % 15 == 7) panel->click(210 + 56, f % 30 < 15 ? 17 : 37);  // AP on, off
        // Runs after the values and clicks of this step and once for both painters. A frame
        // between the two paints would let them see different states.
        ASSERT_TRUE(panel->frame()) << panel->error();
        const Canvas* a = cached.paint(*panel);
        ASSERT_TRUE(a) << cached.error();
        // Counts pixels drawn, not time, so the comparison at the end does not depend on the
        // machine.
        cached_pixels += cached.redrawn();
        const Canvas* b = full.paint(*panel);
        ASSERT_TRUE(b) << full.error();
        full_pixels += full.redrawn();
        // Fatal at the first bad frame, which is the one that shows the cause; a stale picture
        // would go on to spoil the frames after it.
        ASSERT_TRUE(same_pixels(*a, *b, *panel)) << "frame " << f;
    }
    // The cache did draw less (the sums would be equal if it redrew all).
    EXPECT_LT(cached_pixels, full_pixels / 2);
}

// The centre of mouse record `area` of a gauge, in panel pixels.
PanelClick centre_of(const PanelGauge& g, int area)
{
    const PixelBox& b = g.gauge->mouse().records[static_cast<size_t>(area)]->relative_box;
    PanelClick c;
    // Dividing by 2.0 keeps the half pixel of an odd width. A box 37 wide from 0 on a gauge at
    // scale 2 has its centre at 18.5 * 2 = 37 panel pixels from the gauge's left edge.
    c.x = g.x + static_cast<int>((b.x + b.width / 2.0) * g.scale);
    c.y = g.y + static_cast<int>((b.y + b.height / 2.0) * g.scale);
    return c;
}

class BenchPanels : public ::testing::TestWithParam<const char*> {
protected:
    std::unique_ptr<Panel> load()
    {
        try {
            return Panel::load(source_dir + "/panels/bench/" + GetParam() + ".ini", modules);
        } catch (const HostError& e) {
            // FAIL and the ASSERT macros return without a value and cannot be used in a function
            // that returns one. So the failure is recorded here, and the caller stops on the null
            // pointer.
            ADD_FAILURE() << e.what();
            return nullptr;
        }
    }
};

// Every shipped benchmark panel, natural size and scaled: frame by frame
// with every needle moving, readouts counting, dials hidden and shown,
// failures and every mouse area clicked in turn, the cached picture equals
// a full drawing, and the boxes it says it changed hold every changed pixel.
TEST_P(BenchPanels, CachedPicturesEqualFullDrawingAndChangedBoxesHoldEveryChange)
{
    std::unique_ptr<Panel> panel = load();
    ASSERT_TRUE(panel);
    Simulator sim(panel->variables());
    std::vector<PanelClick> areas;
    for (const PanelGauge& g : panel->gauges()) {
        const auto& records = g.gauge->mouse().records;
        for (size_t a = 0; a < records.size(); ++a) {
            // Records of other kinds, such as a parent, are skipped, so each position in the list
            // is the centre of an area meant to be hit.
            if (records[a]->rect_type == area_kind_child) areas.push_back(centre_of(g, static_cast<int>(a)));
        }
    }
    // Guards the turn-taking below: with an empty list the remainder would divide by zero, and
    // with a few areas the clicks would hardly test anything.
    ASSERT_GE(areas.size(), 15u);
    PanelPainter cached(true), full(false);
    Canvas before;
    long cached_pixels = 0, full_pixels = 0;
    for (int f = 0; f < 48; ++f) {
        const double s = std::sin(f * 0.3);
        sweep(sim, s);
        if (f % 12 == 0) sim.set(10, (f / 12) % 2);                  // flaps dial shown, hidden
        // On at frame 8, off at 24 and on again at 40, out of step with the dial above, which
        // changes at 12, 24 and 36.
        if (f % 16 == 8) panel->failures().set(1, (f / 16) % 2 == 0);  // needles freeze, lamps dark, text blank
        // The remainder starts the list again when it runs out; with 15 areas each is clicked at
        // least three times in 48 frames.
        const PanelClick& c = areas[static_cast<size_t>(f) % areas.size()];
        // The click comes before the frame, so what it changes is already in the pictures compared
        // in this round.
        ASSERT_TRUE(panel->click(c.x, c.y)) << panel->error();
        ASSERT_TRUE(panel->frame()) << panel->error();
        const Canvas* a = cached.paint(*panel);
        ASSERT_TRUE(a) << cached.error();
        cached_pixels += cached.redrawn();
        const Canvas* b = full.paint(*panel);
        ASSERT_TRUE(b) << full.error();
        full_pixels += full.redrawn();
        ASSERT_TRUE(same_pixels(*a, *b, *panel)) << "frame " << f;
        // The first frame has no earlier picture to compare with.
        if (f > 0) {
            EXPECT_EQ(changed_outside(*a, before, cached.changed()), 0)
                << "frame " << f << ": changed pixels outside the changed boxes";
        }
        // A copy of the pixels, not the pointer: the painter goes on to paint the next frame, and
        // the old picture is needed beside the new one.
        before = *a;
    }
    // Half as much as the mixed panel test allows, although something moves in each frame here as
    // well.
    EXPECT_LT(cached_pixels, full_pixels / 4);
}

// A click on the last row or column of a scaled gauge lands in the gauge,
// on its last background row or column, and in the area that reaches that
// edge: the NAV/GPS lever spans the gauge's full height.
TEST_P(BenchPanels, ClicksOnAScaledGaugesEdgesLandInTheGaugeAndItsEdgeArea)
{
    std::unique_ptr<Panel> panel = load();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->frame());
    for (size_t i = 0; i < panel->gauges().size(); ++i) {
        const PanelGauge& g = panel->gauges()[i];
        // The last pixel inside the gauge; one further is already outside, hence the - 1.
        const int last_x = g.x + g.width - 1, last_y = g.y + g.height - 1;
        // The four corners with the background pixel expected for each. However the gauge is
        // scaled, its first and last panel pixels must map to the first and last background
        // pixels, with none beyond the edge.
        const struct {
            int x, y, bx, by;
        } corners[] = {{g.x, g.y, 0, 0},
                       {last_x, g.y, g.background.cx - 1, 0},
                       {g.x, last_y, 0, g.background.cy - 1},
                       {last_x, last_y, g.background.cx - 1, g.background.cy - 1}};
        for (const auto& k : corners) {
            PanelClick click;
            ASSERT_TRUE(panel->click(k.x, k.y, &click)) << panel->error();
            EXPECT_EQ(click.gauge, static_cast<int>(i)) << panel->describe(click);
            EXPECT_EQ(click.background_x, k.bx) << panel->describe(click);
            EXPECT_EQ(click.background_y, k.by) << panel->describe(click);
            // An area that reaches the corner's edges is hit there.
            const MouseAreas& mouse = g.gauge->mouse();
            // Worked out from the records themselves and independent of the panel's own search. It
            // stays -1 when no area reaches the corner, and where areas overlap the later record
            // wins.
            int reaching = -1;
            for (size_t a = 0; a < mouse.records.size(); ++a) {
                const MouseRect* r = mouse.records[a];
                const PixelBox& b = r->relative_box;
                // Half-open on both axes: a box at 0 with width 37 holds columns 0 to 36.
                if (r->rect_type == area_kind_child && b.x <= k.bx && k.bx < b.x + b.width && b.y <= k.by &&
                    k.by < b.y + b.height) {
                    reaching = static_cast<int>(a);
                }
            }
            EXPECT_EQ(click.area, reaching) << panel->describe(click);
        }
        // The lever's area covers the full height at its left side, so each row of this gauge can
        // be clicked and must hit.
        if (g.line.gauge == "hasketon") {
            // Down the lever's whole height, panel row by panel row.
            Variables& v = panel->variables();
            for (int y = g.y; y < g.y + g.height; ++y) {
                // Cleared for each row, so that exactly one event can be asked of each click, the
                // first and last rows included.
                v.clear_key_events();
                PanelClick click;
                ASSERT_TRUE(panel->click(g.x + 1, y, &click));
                EXPECT_EQ(click.area, 1) << panel->describe(click);
                ASSERT_EQ(v.key_events().size(), 1u) << panel->describe(click);
            }
            // The drawn gauge has the same last row as the mouse.
            Canvas c;
            ASSERT_TRUE(panel->draw(c));
            // The panel colour holds no alpha, so it is made opaque before comparing. This line
            // shows that the gauge is drawn down to its last row, and the next that it does not
            // spill over it; the panels must leave a free row below this gauge.
            EXPECT_NE(c.at(g.x + g.width / 2, last_y), 0xFF000000u | panel->background());
            EXPECT_EQ(c.at(g.x + g.width / 2, last_y + 1), 0xFF000000u | panel->background());
        }
    }
}

// Each name is a panel file in the bench folder, and both tests above run on all five.
INSTANTIATE_TEST_SUITE_P(Shipped, BenchPanels,
                         ::testing::Values("natural", "wider_by_one", "scale_1_5", "scale_2", "scale_3"));

// A zoomed picture is the panel drawn at the zoom, not magnified: each
// gauge in it equals the gauge drawn alone at its scale times the zoom; and
// at every zoom, fractional ones too, the cached picture equals a full
// drawing frame by frame and its boxes hold every changed pixel.
class ZoomedDrawing : public ::testing::TestWithParam<double> {};

TEST_P(ZoomedDrawing, DrawnAtTheZoomedScaleAndCachedEqualsFull)
{
    const double zoom = GetParam();
    std::string error;
    std::unique_ptr<Panel> panel = open_panel(mixed_panel, error);
    ASSERT_TRUE(panel) << error;
    Simulator sim(panel->variables());
    PanelPainter cached(true), full(false);
    // Set on both before the first paint, so that all pictures of this test have one size and can
    // be compared pixel by pixel.
    cached.set_zoom(zoom), full.set_zoom(zoom);
    Canvas before;
    for (int f = 0; f < 40; ++f) {
        sweep(sim, std::sin(f * 0.37));
        // Clicks stay in panel pixels at each zoom; the zoom belongs to the painters and the panel
        // does not know it.
        if (f % 10 == 3) panel->click(620 + 36, 74);  // NAV/GPS lever
        if (f % 13 == 5) panel->click(400 + 148, 162);  // DME mode knob
        ASSERT_TRUE(panel->frame()) << panel->error();
        const Canvas* a = cached.paint(*panel);
        ASSERT_TRUE(a) << cached.error();
        const Canvas* b = full.paint(*panel);
        ASSERT_TRUE(b) << full.error();
        // The picture's size is the panel's size times the zoom, rounded: at 2.35 the 900 x 520
        // panel becomes 2115 x 1222.
        ASSERT_EQ(a->width, std::lround(900 * zoom));
        ASSERT_EQ(a->height, std::lround(520 * zoom));
        if (f == 0) {
            // The first picture is new everywhere.
            ASSERT_EQ(cached.changed(), (std::vector<Box>{{0, 0, a->width, a->height}}));
        }
        auto diff = std::mismatch(a->pixels.begin(), a->pixels.end(), b->pixels.begin());
        ASSERT_TRUE(diff.first == a->pixels.end())
            << "frame " << f << ": cached and full differ at picture pixel "
            << (diff.first - a->pixels.begin()) % a->width << "," << (diff.first - a->pixels.begin()) / a->width;
        // At frame 0 the single box over the whole picture was checked above, and there is no
        // earlier picture yet.
        if (f > 0) {
            ASSERT_EQ(changed_outside(*a, before, cached.changed()), 0)
                << "frame " << f << ": changed pixels outside the changed boxes";
        }
        before = *a;
    }
    for (const PanelGauge& g : panel->gauges()) {
        // Both edges are rounded and the size is their difference, so neighbours keep a common
        // edge. At zoom 1.25 kestle, 171 wide at 210, runs from 263 to 476, which is 213 pixels;
        // rounding the width by itself would give 214.
        const int x0 = static_cast<int>(std::lround(g.x * zoom)), y0 = static_cast<int>(std::lround(g.y * zoom));
        const int w = static_cast<int>(std::lround((g.x + g.width) * zoom)) - x0;
        const int h = static_cast<int>(std::lround((g.y + g.height) * zoom)) - y0;
        // Filled with the opaque panel colour, because a gauge's transparent pixels show what lies
        // below them and must match the panel picture.
        Canvas alone(w, h, 0xFF000000u | panel->background());
        // Drawn at one combined scale. Magnifying a picture already drawn at the gauge's own scale
        // would give other pixels.
        ASSERT_TRUE(g.gauge->draw(alone, 0, 0, g.scale * zoom));
        long differ = 0;
        for (int y = 0; y < h; ++y) {
            // Holds the picture of the last frame. No frame or click has come since, so the gauge
            // drawn alone shows the same state.
            for (int x = 0; x < w; ++x) differ += before.at(x0 + x, y0 + y) != alone.at(x, y);
        }
        // The distance from the start of the list is the gauge's index, which label needs.
        EXPECT_EQ(differ, 0) << panel->label(static_cast<int>(&g - panel->gauges().data())) << " at zoom " << zoom;
    }
}

// Several of these give edges between pixels, such as 210 * 1.25 = 262.5, so the rounding is
// tested as well as the plain sizes at 1 and 2.
INSTANTIATE_TEST_SUITE_P(Zooms, ZoomedDrawing, ::testing::Values(0.5, 1.0, 1.25, 1.5, 2.0, 2.35, 2.75));

// A gauge out of a panel that keeps going: greyed once when asked (its
// last picture dimmed, its box among the changed), left as it was when not;
// a fresh picture (a zoom) still shows it greyed, not blank.
TEST(PanelDrawing, AFaultedGaugeIsGreyedWhenAsked)
{
    // Emptied first, because the copies below fail if a file of an earlier run is still there.
    std::filesystem::remove_all(std::string(TEST_OUTPUT_DIR) + "/greyed");
    const std::string dir = out_dir("greyed");
    std::filesystem::copy_file(std::string(FIXTURE_DIR) + "/fx_good.gau", dir + "/fixture.gau");
    std::filesystem::copy_file(modules + "/corvane.gau", dir + "/corvane.gau");
    std::unique_ptr<Panel> panel;
    try {
        panel = std::make_unique<Panel>(parse_panel("[panel]\nsize=400,300\nbackground_color=44,47,51\n"
                                                    "gauge00=fixture!fixture, 10, 10, 64\n"
                                                    "gauge01=corvane!Tolvar Zemk Fuel Flow 1, 100, 10, 255\n",
                                                    "grey.ini"),
                                        dir);
    } catch (const HostError& e) {
        FAIL() << e.what();
    }
    // Without this a fault in one gauge would concern the whole panel; here the second gauge has
    // to go on after the first has crashed.
    panel->keep_going(true);
    PanelPainter greying, plain;
    greying.grey_faulted(true);
    ASSERT_TRUE(panel->frame());
    // Both painters need a picture from before the fault, since the greyed gauge is its last
    // picture dimmed.
    ASSERT_TRUE(greying.paint(*panel));
    ASSERT_TRUE(plain.paint(*panel));
    // A copy, so that it still shows the state before the fault after the painter has painted
    // again.
    const Canvas before = *plain.paint(*panel);
    // True when red, green and blue are equal; alpha is not looked at. The panel colour 44,47,51
    // is not grey by this test, so bare background cannot pass for a greyed gauge.
    auto grey = [](uint32_t p) { return ((p >> 16) & 0xFF) == ((p >> 8) & 0xFF) && (p & 0xFF) == ((p >> 8) & 0xFF); };
    ASSERT_FALSE(grey(before.at(10 + 60, 10 + 3)));  // the fixture's red
    Variables& v = panel->variables();
    v.set(0x502, 1);  // its needle callback crashes
    // The result is not asserted, because this is the frame in which the gauge crashes; the fault
    // texts below tell what happened.
    panel->frame();
    ASSERT_FALSE(panel->gauges()[0].fault.empty());
    ASSERT_TRUE(panel->gauges()[1].fault.empty()) << panel->gauges()[1].fault;
    const Canvas* g = greying.paint(*panel);
    ASSERT_TRUE(g) << greying.error();
    const uint32_t greyed_red = g->at(10 + 60, 10 + 3);
    EXPECT_TRUE(grey(greyed_red));
    EXPECT_FALSE(grey(g->at(100 + 127, 10 + 60)));  // the fuel flow dial goes on in colour
    // The gauge is 64 wide at 10,10, and the far bounds are exclusive: 10 + 64 = 74.
    const Box fixture{10, 10, 74, 74};
    EXPECT_NE(std::find(greying.changed().begin(), greying.changed().end(), fixture), greying.changed().end());
    // Painted again with no frame between, so nothing is new and the list of boxes must be empty.
    ASSERT_TRUE(greying.paint(*panel));
    EXPECT_TRUE(greying.changed().empty()) << "greyed again";
    // The painter that was not asked to grey keeps the pixel exactly as it was before the crash.
    EXPECT_EQ(plain.paint(*panel)->at(10 + 60, 10 + 3), before.at(10 + 60, 10 + 3));
    greying.set_zoom(2.0);
    const Canvas* zoomed = greying.paint(*panel);
    ASSERT_TRUE(zoomed);
    // At zoom 2 the sample point 70,13 is found at 140,26. Equal colour means that the gauge was
    // dimmed once and not a second time for the new picture.
    EXPECT_EQ(zoomed->at(2 * (10 + 60), 2 * (10 + 3)), greyed_red);
}

// A gauge moved, or reloaded from a module of another size, is drawn at
// its new place and its old one drawn over: after each change the cached
// picture is the full drawing, and its boxes hold every changed pixel.
TEST(PanelDrawing, AGaugeMovedOrReloadedAtAnotherSizeLeavesNoStaleStrip)
{
    // Removed so that both modules can be copied in afresh.
    std::filesystem::remove_all(std::string(TEST_OUTPUT_DIR) + "/resized");
    const std::string dir = out_dir("resized");
    std::filesystem::copy_file(std::string(FIXTURE_DIR) + "/fx_good.gau", dir + "/fixture.gau");
    std::filesystem::copy_file(modules + "/corvane.gau", dir + "/corvane.gau");
    std::unique_ptr<Panel> panel;
    try {
        panel = std::make_unique<Panel>(parse_panel("[panel]\nsize=400,300\nbackground_color=44,47,51\n"
                                                    "gauge00=fixture!fixture, 10, 10\n"
                                                    "gauge01=corvane!Tolvar Zemk Fuel Flow 1, 100, 10, 255\n",
                                                    "resized.ini"),
                                        dir);
    } catch (const HostError& e) {
        FAIL() << e.what();
    }
    PanelPainter cached(true), full(false);
    Canvas before;
    // Ends a step: runs a frame, paints it both ways and compares. The fatal assertions inside
    // return from the lambda alone, so the test itself carries on with the next step.
    auto paint = [&](const std::string& step) {
        ASSERT_TRUE(panel->frame()) << panel->error();
        const Canvas* a = cached.paint(*panel);
        ASSERT_TRUE(a) << cached.error();
        const Canvas* b = full.paint(*panel);
        ASSERT_TRUE(b) << full.error();
        EXPECT_TRUE(same_pixels(*a, *b, *panel)) << step;
        // Empty until the first step has stored a picture, so the comparison of boxes begins with
        // the second.
        if (!before.pixels.empty()) {
            EXPECT_EQ(changed_outside(*a, before, cached.changed()), 0)
                << step << ": changed pixels outside the changed boxes";
        }
        before = *a;
    };
    paint("first");
    panel->move_gauge(0, 30, 40, 0);
    paint("moved");
    // Same place, smaller width: the strip the gauge no longer covers must go back to the panel
    // colour and lie inside a changed box.
    panel->move_gauge(0, 30, 40, 40);
    paint("narrower");
    // reload_module takes a module's index, so this makes sure that index 0 is the fixture and not
    // the fuel flow.
    ASSERT_NE(panel->modules()[0]->path().find("fixture"), std::string::npos);
    // Back to a width of 64, which the two expected heights below are worked out from.
    panel->move_gauge(0, 30, 40, 64);
    panel->reload_module(0, std::string(FIXTURE_DIR) + "/fx_small.gau");
    // 40 * 64 / 48 is 53.3, so 53: the width on the panel stays and the height follows the new
    // module's proportions.
    EXPECT_EQ(panel->gauges()[0].height, 53);  // 40 rows at 64 / 48
    paint("reloaded at another size");
    // Back to the taller picture, so the change is tested growing as well as shrinking.
    panel->reload_module(0, dir + "/fixture.gau");
    paint("reloaded back");
    panel->reload_module(0, std::string(FIXTURE_DIR) + "/fx_half.gau");
    EXPECT_EQ(panel->gauges()[0].height, 64);  // the same place, twice the scale
    paint("reloaded at another scale");
}

TEST(PanelDrawing, GaugesKeepThePanelColourInTheirTransparentCorners)
{
    std::string error;
    std::unique_ptr<Panel> panel = open_panel(mixed_panel, error);
    ASSERT_TRUE(panel) << error;
    ASSERT_TRUE(panel->frame());
    Canvas c;
    // Drawn by the panel itself without a painter, so no cache takes part in this test.
    ASSERT_TRUE(panel->draw(c)) << panel->error();
    ASSERT_EQ(c.width, 900);
    // The panel's background colour 10,20,30 in hexadecimal, 0A 14 1E, with full alpha in front.
    const uint32_t colour = 0xFF0A141Eu;
    // Column 208 lies between the first gauge, which ends at 199, and the second, which starts at
    // 210.
    EXPECT_EQ(c.at(208, 100), colour);  // between gauges
    // corvane's corners are pure black in its bitmaps: the panel shows through.
    EXPECT_EQ(c.at(320, 210), colour);
    // The opposite corner: the gauge is 255 wide, so its last column and row are at offset 254.
    EXPECT_EQ(c.at(320 + 254, 210 + 254), colour);
    // and its dial is not.
    EXPECT_NE(c.at(320 + 127, 210 + 60), colour);
}

}  // namespace
