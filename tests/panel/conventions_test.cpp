// The command line as a panel designer meets it: help and version, one
// spelling per option, names for tokens, warnings for what no gauge uses,
// clicks off the panel refused, sizes in plain sight, mouse areas in panel
// pixels where a click really lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "panel/area_overlay.h"
#include "commands/commands.h"
#include "base/error.h"
#include "panel/panel.h"
#include "panel/panel_uses.h"

namespace {

// Objects at namespace scope are initialised from top to bottom within a file, so these strings
// stay above the tables and tests that use them.
const std::string panel_file = std::string(SOURCE_DIR) + "/panels/turboprop.ini";
const std::string modules = MODULE_DIR;

std::string picture(const std::string& name)
{
    std::filesystem::create_directories(TEST_OUTPUT_DIR);
    return std::string(TEST_OUTPUT_DIR) + "/" + name + ".png";
}

// One command line and what it must give. Only the stream chosen by on_out is compared with says;
// an empty says demands that the stream hold nothing, so a stray warning fails a case that expects
// a silent stderr.
struct Line {
    const char* name;
    std::vector<std::string> args;  // PANEL, MODULES, OUT stand for the example, the modules, a picture
    int status;
    bool on_out;       // where `says` shows: stdout or stderr
    const char* says;  // "" when the stream must be empty
};

class Conventions : public ::testing::TestWithParam<Line> {};

TEST_P(Conventions, StatusAndMessage)
{
    const Line& c = GetParam();
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        // A placeholder is replaced only when it is a whole argument, which is why the case
        // equals_form joins the modules path to its option itself.
        args.push_back(a == "PANEL" ? panel_file : a == "MODULES" ? modules : a == "OUT" ? picture(c.name) : a);
    }
    std::ostringstream out, err;
    EXPECT_EQ(run_cli(args, out, err), c.status) << out.str() << err.str();
    const std::string text = c.on_out ? out.str() : err.str();
    // The first newline must be the last character, so a warning or progress line mixed into
    // stdout breaks the case even when the expected text is there.
    if (std::find(c.args.begin(), c.args.end(), "--json") != c.args.end()) {
        // One JSON text on one line, nothing else on stdout.
        EXPECT_EQ(out.str().front(), '{') << out.str();
        EXPECT_EQ(out.str().find('\n'), out.str().size() - 1) << out.str();
    }
    if (*c.says) {
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    } else {
        EXPECT_EQ(text, "");
    }
    // A message on stderr must be one line that ends in a newline, warnings with status 0
    // included. The case without arguments is exempt because it gets the usage text.
    if (!c.on_out && *c.says && !c.args.empty()) EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << "one line: " << err.str();
}

// Status 2 goes with a command line that is refused; status 0 with text on stderr is a warning,
// and the command still succeeds. The click cases stand on both sides of each edge: on a panel of
// 1340 x 656 pixels 1339,655 is the last pixel, and 1340,0 and 0,656 are refused. Several expected
// texts quote positions and sizes from turboprop.ini, so a change to that panel's layout changes
// them here. The case name becomes the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conventions,
    ::testing::Values(
        Line{"help", {"--help"}, 0, true, "usage: panelhost render"},
        Line{"short_help", {"-h"}, 0, true, "       panelhost tokens"},
        Line{"help_command", {"help"}, 0, true, "Exit status: 0 done, 1 a fault"},
        Line{"help_for_run", {"help", "run"}, 0, true, "usage: panelhost run PANEL.ini SCENARIO --out DIR"},
        Line{"help_for_nothing", {"help", "draw"}, 2, false, "no command \"draw\""},
        Line{"version", {"--version"}, 0, true, "panelhost 1."},
        Line{"render_help", {"render", "--help"}, 0, true, "usage: panelhost render MODULE.gau"},
        Line{"help_help", {"help", "help"}, 0, true, "usage: panelhost help [COMMAND]"},
        Line{"short_out_shown", {"help", "render"}, 0, true, "  -o, --out OUT.png "},
        Line{"globals_shown", {"--help"}, 0, true, "      --call-limit SECONDS "},
        Line{"global_before_command", {"--modules", "MODULES", "render", "fallowby", "--out", "OUT"}, 0, false, ""},
        Line{"globals_either_side", {"--call-limit=5", "tokens", "--call-limit", "4"}, 0, true, "airspeed_kt"},
        Line{"call_limit_malformed", {"tokens", "--call-limit", "0"}, 2, false, "malformed --call-limit \"0\""},
        Line{"dashes_end_options", {"tokens", "--", "--sizes"}, 2, false, "--sizes"},
        Line{"help_after_dashes", {"tokens", "--", "--help"}, 2, false, "--help"},
        Line{"sizes_on_a_module", {"render", "fallowby", "--modules", "MODULES", "--sizes", "--out", "OUT"}, 2, false,
             "option --sizes goes with a panel file"},
        Line{"scale_on_a_panel", {"render", "PANEL", "--modules", "MODULES", "--scale", "2", "--out", "OUT"}, 2, false,
             "option --scale goes with a module file"},
        Line{"nothing", {}, 2, false, "usage: panelhost render"},
        Line{"equals_form", {"render", "PANEL", "--modules=" + modules, "--set=airspeed_kt=100", "--out=OUT"}, 0,
             false, ""},
        Line{"old_short_out", {"render", "PANEL", "--modules", "MODULES", "-o", "OUT"}, 0, false, ""},
        Line{"named_everything",
             {"render", "PANEL", "--modules", "MODULES", "--set", "ap_engaged=1", "--fail", "instrument_failure",
              "--out", "OUT"},
             0, false, ""},
        Line{"click_off_panel", {"render", "PANEL", "--modules", "MODULES", "--click", "5000,3", "--out", "OUT"}, 2,
             false, "--click 5000,3 lies off the panel of 1340 x 656 pixels"},
        Line{"click_last_pixel", {"render", "PANEL", "--modules", "MODULES", "--click", "1339,655", "--out", "OUT"}, 0,
             false, ""},
        Line{"click_past_last_column", {"render", "PANEL", "--modules", "MODULES", "--click", "1340,0", "--out", "OUT"},
             2, false, "--click 1340,0 lies off the panel of 1340 x 656 pixels"},
        Line{"click_past_last_row", {"render", "PANEL", "--modules", "MODULES", "--click", "0,656", "--out", "OUT"}, 2,
             false, "--click 0,656 lies off the panel of 1340 x 656 pixels"},
        Line{"click_gauge_last_pixel", {"render", "fallowby", "--modules", "MODULES", "--click", "301,301", "--out", "OUT"},
             0, false, ""},
        Line{"click_below_gauge", {"render", "fallowby", "--modules", "MODULES", "--click", "0,302", "--out", "OUT"}, 2,
             false, "lies off the gauge's background of 302 x 302 pixels"},
        Line{"out_is_a_folder", {"render", "fallowby", "--modules", "MODULES", "--out", "."}, 2, false,
             "cannot write \".\": a folder of that name is in the way"},
        Line{"click_off_gauge", {"render", "fallowby", "--modules", "MODULES", "--click", "302,0", "--out", "OUT"}, 2,
             false, "lies off the gauge's background of 302 x 302 pixels"},
        Line{"typo_token", {"render", "PANEL", "--modules", "MODULES", "--set", "16=100", "--out", "OUT"}, 0, false,
             "warning: --set 16: no gauge here reads it"},
        Line{"unused_name", {"render", "hasketon", "--modules", "MODULES", "--set", "airspeed_kt=100", "--out", "OUT"},
             0, false, "warning: --set airspeed_kt (61): no gauge here reads it"},
        Line{"unknown_key", {"render", "PANEL", "--modules", "MODULES", "--fail", "99", "--out", "OUT"}, 0, false,
             "warning: --fail 99: no gauge here lists it"},
        Line{"unknown_name", {"render", "PANEL", "--modules", "MODULES", "--set", "airspeed=100", "--out", "OUT"}, 2,
             false, "--set \"airspeed=100\": unknown token \"airspeed\" (nearest: airspeed_kt"},
        Line{"module_by_name", {"render", "fallowby", "--modules", "MODULES", "--set", "airspeed_kt=90", "--out", "OUT"},
             0, false, ""},
        Line{"module_not_found", {"render", "nosuch", "--modules", "MODULES", "--out", "OUT"}, 2, false,
             "module file nosuch not found as a path nor in "},
        Line{"panel_module_not_found", {"inspect", "PANEL", "--modules", "nowhere"}, 2, false,
             "module file fallowby.gau not found in nowhere"},
        Line{"value_missing", {"render", "PANEL", "--out"}, 2, false, "option --out needs a value"},
        Line{"switch_with_value", {"render", "PANEL", "--areas=1", "--out", "OUT"}, 2, false,
             "option --areas takes no value"},
        Line{"run_without_out", {"run", "PANEL", "x.scenario"}, 2, false, "run needs --out DIR"},
        Line{"tokens", {"tokens"}, 0, true, "  airspeed_kt          61     (knots)"},
        Line{"tokens_on_panel", {"tokens", "PANEL", "--modules", "MODULES"}, 0, true,
             "dme_hold             0x1012F: DME hold on; sent by bellhurst!Velden DME 1"},
        Line{"inspect_panel", {"inspect", "PANEL", "--modules", "MODULES"}, 0, true,
             "  area 1 (on_button) at panel 465,41 to 500,76: event ap_on (0x10100)"},
        Line{"inspect_sizes", {"inspect", "PANEL", "--modules", "MODULES"}, 0, true,
             "gauge04 hasketon!hasketon at 574,214: 55 x 74 pixels, scale 1 of its 55 x 74 bitmap (width natural, its bitmap's own)"},
        Line{"bench_json", {"bench", "corvane", "--modules", "MODULES", "--frames", "20", "--json"}, 0, true,
             "{\"command\":\"bench\",\"gauge\":\"Tolvar Zemk Fuel Flow 1\",\"width\":255,"},
        Line{"fuzz_json", {"fuzz", "hasketon", "--modules", "MODULES", "--calls", "50", "--json"}, 0, true,
             "\"calls_per_callback\":50,\"modules\":[{\"file\":"},
        Line{"soak_json", {"soak", "PANEL", "--modules", "MODULES", "--frames", "30", "--json"}, 0, true,
             ",\"frames\":30,"},
        Line{"module_areas", {"render", "elsmere", "--modules", "MODULES", "--areas", "--out", "OUT"}, 0, false, ""},
        Line{"tokens_sizes", {"tokens", "PANEL", "--modules", "MODULES", "--sizes"}, 0, true,
             "gauge03 bellhurst!Velden DME 1 at 340,192: 212 x 207 pixels"},
        // Progress only on a terminal: nothing on a test's stream.
        Line{"soak_quiet", {"soak", "PANEL", "--modules", "MODULES", "--frames", "400"}, 0, false, ""},
        Line{"run_quiet", {"run", "PANEL", std::string(SOURCE_DIR) + "/scenarios/takeoff_climb_cruise.scenario",
                           "--modules", "MODULES", "--out", std::string(TEST_OUTPUT_DIR) + "/quiet"},
             0, false, ""},
        Line{"render_sizes", {"render", "PANEL", "--modules", "MODULES", "--sizes", "--out", "OUT"}, 0, true,
             "gauge02 elsmere!kestle at 340,16: 437 x 158 pixels"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Conventions, EveryCommandHasHelp)
{
    for (const Command& c : commands()) {
        for (const char* flag : {"-h", "--help"}) {
            std::ostringstream out, err;
            EXPECT_EQ(run_cli({c.name, flag}, out, err), 0) << c.name;
            EXPECT_EQ(out.str().rfind(std::string("usage: panelhost ") + c.name, 0), 0u) << out.str();
            EXPECT_EQ(err.str(), "");
        }
        std::ostringstream out, err;
        run_cli({"--help"}, out, err);
        // The space after the name keeps bench-panel from standing in for a missing bench.
        EXPECT_NE(out.str().find(std::string("panelhost ") + c.name + " "), std::string::npos) << c.name;
    }
}

// docs/mistakes.md, row by row: each mistake gives the same exit status and
// the same words, on one line, through every command that can meet it.
// PANEL, MODULES, OUT and SCENARIO stand for the example panel, the modules,
// a picture and the approach scenario; "file:TEXT" for a file holding TEXT
// (.ini when it starts with "[panel]"); UNDER_FILE for a path below a file.
struct Mistake {
    const char* name;
    int status;
    const char* words;
    std::vector<std::vector<std::string>> lines;
};

// The gauge name differs from the module's own just in its capital G, so the lookup must tell case
// apart. Both texts begin with [panel] after the prefix, so the test writes them to .ini files.
const char* wrong_gauge_panel = "file:[panel]\nsize=600,400\ngauge00=greythorn!Greythorn, 0, 0\n";
const char* missing_module_panel = "file:[panel]\nsize=600,400\ngauge00=nosuch, 0, 0\n";

// The words stop where the commands' messages may part: "module file nosuch" fits the name with or
// without .gau after it, and " needs " fits whichever argument a command lacks. The call limit is
// tried both before the command and after it, and the wrong token both on a command line and in a
// scenario.
const Mistake mistakes[] = {
    {"unknown_option", 2, "unknown option --bogus for ",
     {{"render", "fallowby", "--bogus", "--out", "OUT"}, {"run", "PANEL", "SCENARIO", "--bogus"}, {"tokens", "--bogus"},
      {"inspect", "fallowby", "--bogus"}, {"soak", "PANEL", "--bogus"}}},
    {"value_missing", 2, "option --frames needs a value",
     {{"render", "fallowby", "--out", "OUT", "--frames"}, {"bench", "fallowby", "--frames"},
      {"soak", "PANEL", "--frames"}}},
    {"argument_missing", 2, " needs ",
     {{"inspect"}, {"render", "--out", "OUT"}, {"run", "PANEL", "--out", "OUT"}, {"soak"}, {"bench-panel"}}},
    {"option_missing", 2, " needs --out ",
     {{"render", "fallowby"}, {"render", "PANEL"}, {"run", "PANEL", "SCENARIO"}}},
    {"argument_extra", 2, "unexpected argument \"extra\"",
     {{"tokens", "PANEL", "extra"}, {"soak", "PANEL", "extra"}, {"inspect", "fallowby", "extra"},
      {"render", "fallowby", "extra", "--out", "OUT"}}},
    {"number_malformed", 2, "malformed --frames \"0\" (expected ",
     {{"render", "fallowby", "--frames", "0", "--out", "OUT"}, {"bench", "fallowby", "--frames", "0"},
      {"soak", "PANEL", "--frames", "0"}, {"bench-panel", "PANEL", "--frames", "0"}}},
    {"module_not_found", 2, "module file nosuch",
     {{"render", "nosuch", "--out", "OUT"}, {"bench", "nosuch"}, {"fuzz", "nosuch"}, {"inspect", "nosuch"},
      {"inspect", missing_module_panel}, {"render", missing_module_panel, "--out", "OUT"}}},
    {"gauge_not_found", 2, "greythorn.gau: no gauge named \"Greythorn\" (its gauges: \"greythorn\")",
     {{"render", "greythorn", "--gauge", "Greythorn", "--out", "OUT"}, {"bench", "greythorn", "--gauge", "Greythorn"},
      {"inspect", wrong_gauge_panel}, {"render", wrong_gauge_panel, "--out", "OUT"}, {"tokens", wrong_gauge_panel},
      {"soak", wrong_gauge_panel}}},
    {"token_unknown", 2, "unknown token \"airspeedkt\" (nearest: airspeed_kt; ",
     {{"render", "fallowby", "--set", "airspeedkt=3", "--out", "OUT"}, {"bench", "fallowby", "--set", "airspeedkt=3"},
      {"fuzz", "fallowby", "--set", "airspeedkt=3"}, {"run", "PANEL", "file:at 0 set airspeedkt = 3\nend 1\n", "--out", "OUT"}}},
    {"failure_key_unknown", 2, "unknown failure key \"instrument_failur\" (nearest: instrument_failure; ",
     {{"render", "fallowby", "--fail", "instrument_failur", "--out", "OUT"},
      {"run", "PANEL", "file:at 0 fail instrument_failur\nend 1\n", "--out", "OUT"}}},
    {"output_unwritable", 2, "cannot write ",
     {{"render", "fallowby", "--out", "UNDER_FILE"}, {"render", "PANEL", "--out", "UNDER_FILE"},
      {"run", "PANEL", "SCENARIO", "--out", "UNDER_FILE"}}},
    {"call_limit_malformed", 2, "malformed --call-limit \"0\" (expected 0.1 to 3600 seconds)",
     {{"--call-limit", "0", "tokens"}, {"render", "fallowby", "--out", "OUT", "--call-limit", "0"}}},
};

class Mistakes : public ::testing::TestWithParam<Mistake> {};

TEST_P(Mistakes, SameStatusAndWordsFromEveryCommand)
{
    const Mistake& m = GetParam();
    const std::string dir = std::string(TEST_OUTPUT_DIR) + "/mistakes_" + m.name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    int k = 0;
    for (const std::vector<std::string>& line : m.lines) {
        std::vector<std::string> args;
        for (const std::string& a : line) {
            // k counts arguments across all the lines, not lines, so no two files share a name. In
            // output_unwritable the first UNDER_FILE is argument 3 and the next line's is 7.
            const std::string stem = dir + "/" + std::to_string(k++);
            if (a.rfind("file:", 0) == 0) {
                // 5 is the length of "file:", so this asks whether the text begins with [panel];
                // other texts are scenarios.
                const std::string path = stem + (a.find("[panel]") == 5 ? ".ini" : ".scenario");
                // The stream is a temporary and closes at the end of the statement, so the whole
                // text is written out before the command reads it.
                std::ofstream(path, std::ios::binary) << a.substr(5);
                args.push_back(path);
            } else if (a == "UNDER_FILE") {
                // A plain file stands where the output path needs a folder, so nothing can be
                // created below it.
                std::ofstream(stem, std::ios::binary) << "a file, not a folder";
                args.push_back(stem + "/out");
            } else {
                args.push_back(a == "PANEL"      ? panel_file
                               : a == "MODULES"  ? modules
                               : a == "OUT"      ? stem + ".png"
                               : a == "SCENARIO" ? std::string(SOURCE_DIR) + "/scenarios/approach.scenario"
                                                 : a);
            }
        }
        // The option goes in right after the command name, which leaves a line's last option last:
        // value_missing depends on --frames having nothing after it. In the line that opens with
        // --call-limit, position 1 lies between that option and its value, so that line is left
        // alone.
        if (line[0] != "--call-limit") args.insert(args.begin() + 1, {"--modules", modules});
        std::string written;
        for (const std::string& a : line) written += a + " ";
        std::ostringstream out, err;
        EXPECT_EQ(run_cli(args, out, err), m.status) << written << err.str();
        const std::string said = err.str();
        EXPECT_NE(said.find(m.words), std::string::npos) << written << said;
        // Exactly one newline: neither a second message nor a usage text may follow.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << written << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Mistakes, ::testing::ValuesIn(mistakes),
                         [](const auto& info) { return std::string(info.param.name); });

// The help and the option reading come from one list: every option a
// command's help describes (on its own line, with a meaning) is one it
// takes, and the other way round.
TEST(Conventions, HelpDescribesEveryOptionACommandTakes)
{
    for (const Command& c : commands()) {
        std::ostringstream out, err;
        ASSERT_EQ(run_cli({"help", c.name}, out, err), 0) << c.name;
        std::istringstream help(out.str());
        size_t described = 0;
        for (std::string line; std::getline(help, line);) {
            const size_t dashes = line.find("--");
            // An option's own line starts with two spaces and has its dashes by column 6, as in "
            // -o, --out OUT.png" or, without a short form, after six spaces. Lines that mention an
            // option further right are running text and are passed over.
            if (line.rfind("  ", 0) != 0 || dashes == std::string::npos || dashes > 6) continue;
            const std::string name = line.substr(dashes, line.find(' ', dashes) - dashes);
            // Two spaces end the option and its value; the meaning is the first text after them.
            // Without such a gap both searches give npos and the check fails.
            const size_t meaning = line.find_first_not_of(' ', line.find("  ", dashes));
            EXPECT_NE(meaning, std::string::npos) << c.name << ": " << line;
            ++described;
            if (name == "--help") continue;
            // For an option without a value the first space after its name already begins the gap
            // before the meaning. For "--out OUT.png  " the first space comes earlier than the
            // gap, so the option takes a value.
            const bool switch_only = line.find(' ', dashes) == line.find("  ", dashes);
            std::vector<std::string> args{c.name, name};
            // Without a value the parser would report that the option needs one, and that message
            // contains the "option " looked for below.
            if (!switch_only) args.push_back("1");
            const CommandLine parsed(args);
            // Its arguments may be missing here; the option itself is taken.
            EXPECT_EQ(parsed.error().find("option "), std::string::npos) << c.name << " " << name << ": " << parsed.error();
        }
        // The loop shows that what the help lists is accepted; the count covers the other
        // direction, since an option absent from the help leaves the total short.
        EXPECT_EQ(described, c.options.size() + global_options().size()) << c.name;
    }
}

// Opens a panel straight from text; sizes.ini is the name passed along with it. A gauge that
// doesn't fit the panel makes this throw HostError, which the size test relies on.
std::unique_ptr<Panel> open_text(const std::string& text)
{
    return std::make_unique<Panel>(parse_panel(text, "sizes.ini"), modules);
}

TEST(Sizes, NaturalDefaultAndGivenWidthsSayWhereTheyCameFrom)
{
    // elsmere has no width on its line, so the header's 57 mm at 3 pixels per mm give 171; 171 /
    // 437 is 0.391, and 158 at that scale rounds to 62. hasketon keeps its bitmap's 55 x 74, and
    // the given 151 is half of fallowby's 302.
    std::unique_ptr<Panel> p = open_text("[panel]\nsize=1000,600\n"
                                         "gauge00=elsmere!kestle, 0, 0\n"
                                         "gauge01=hasketon!hasketon, 500, 0, natural\n"
                                         "gauge02=fallowby!fallowby, 600, 0, 151\n");
    struct Case {
        int gauge, width, height;
        const char* says;
    } cases[] = {
        {0, 171, 62,
         "scale 0.391 of its 437 x 158 bitmap (no width on its line: the header's 57 mm at 3 pixels per mm; "
         "natural for 437)"},
        {1, 55, 74, "scale 1 of its 55 x 74 bitmap (width natural, its bitmap's own)"},
        {2, 151, 151, "scale 0.5 of its 302 x 302 bitmap (width given on its line)"},
    };
    for (const Case& c : cases) {
        const PanelGauge& g = p->gauges()[c.gauge];
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_NE(p->size_line(c.gauge).find(c.says), std::string::npos) << p->size_line(c.gauge);
    }
    // Off the panel because of the default width: the message says so.
    try {
        // 83 mm at 3 pixels per mm give 249, and 74 * 249 / 55 rounds to 335. From x 100 the gauge
        // would reach 349 on a 300-pixel panel.
        open_text("[panel]\nsize=300,300\ngauge00=hasketon!hasketon, 100, 0\n");
        FAIL() << "a 249-pixel switch fits no 300-pixel panel at x 100";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("249 x 335 pixels (no width on its line: the header's 83 mm at 3 pixels per mm; natural for 55), lies outside"),
                  std::string::npos)
            << e.what();
    }
}

// Each area's panel box, as inspect and --areas show it, against where a
// click really lands: its corners hit it, the pixels just outside do not,
// on gauges drawn at odd scales.
TEST(Areas, PanelBoxesAreWhereClicksLand)
{
    // The widths give scales of about 0.69, 2.38 and 1.42, so bitmap pixels don't map to whole
    // panel pixels, and a rounding difference between the reported box and the hit test would
    // show.
    std::unique_ptr<Panel> p = open_text("[panel]\nsize=900,400\n"
                                         "gauge00=elsmere!kestle, 3, 5, 301\n"
                                         "gauge01=hasketon!hasketon, 320, 7, 131\n"
                                         "gauge02=bellhurst!Velden DME 1, 460, 0, 300\n");
    const PanelUses uses = uses_of(*p, false);
    const std::vector<OverlayBox> boxes = area_boxes(*p, uses);
    // k walks the boxes in step with the nested loops, so area_boxes must return them in the order
    // of uses: by gauge, then by area.
    size_t k = 0, checked = 0;
    for (size_t gi = 0; gi < uses.gauges.size(); ++gi) {
        for (const AreaUse& a : uses.gauges[gi].areas) {
            // The box is half open: x1 and y1 lie just past the last column and row, hence the - 1
            // in the inside probes.
            const Box& b = boxes[k++].box;
            ASSERT_FALSE(b.empty());
            struct Probe {
                int x, y;
                bool inside;
            } probes[] = {{b.x0, b.y0, true},         {b.x1 - 1, b.y0, true},     {b.x0, b.y1 - 1, true},
                          {b.x1 - 1, b.y1 - 1, true}, {b.x0 - 1, b.y0, false},    {b.x0, b.y0 - 1, false},
                          {b.x1, b.y1 - 1, false},    {b.x1 - 1, b.y1, false}};
            for (const Probe& q : probes) {
                PanelClick c;
                // A click that meets no area still succeeds, so false here is a real fault and not
                // a miss.
                ASSERT_TRUE(p->click(q.x, q.y, &c)) << p->error();
                // Gauge and record must both match: just outside one area a click may land in a
                // neighbouring one, and that counts as a miss for this box.
                const bool hit = c.gauge == static_cast<int>(gi) && c.area == a.record;
                EXPECT_EQ(hit, q.inside) << uses.gauges[gi].name << " area " << a.record << " at " << q.x << ","
                                         << q.y << ": " << p->describe(c);
                ++checked;
            }
            // A frame between areas checks that the gauges still run after the eight clicks.
            ASSERT_TRUE(p->frame());
        }
    }
    // Eight probes for each of 15 areas, 120 in all. The fixed count keeps the test from passing
    // with areas missing or with none found.
    EXPECT_EQ(checked, 8u * 15u);
}

// The outline is drawn on the area's first and last pixels, in the colour
// of its kind, and nothing outside it.
TEST(Areas, OutlinedOnTheirEdges)
{
    Canvas c(40, 30, 0xFF000000u);
    // Boxes are half open: the first covers columns 5 to 14 and rows 6 to 11. The flag decides the
    // outline's colour.
    std::vector<OverlayBox> boxes = {{{5, 6, 15, 12}, false, ""}, {{20, 10, 30, 25}, true, ""}};
    std::string error;
    ASSERT_TRUE(draw_areas(c, boxes, error)) << error;
    for (const OverlayBox& o : boxes) {
        // The first corner supplies the colour for the other three, so the test holds one colour
        // per box without fixing which.
        const uint32_t colour = c.at(o.box.x0, o.box.y0);
        EXPECT_NE(colour, 0xFF000000u);
        for (auto [x, y] : {std::pair{o.box.x1 - 1, o.box.y0}, {o.box.x0, o.box.y1 - 1}, {o.box.x1 - 1, o.box.y1 - 1}}) {
            EXPECT_EQ(c.at(x, y), colour) << x << "," << y;
        }
        EXPECT_EQ(c.at(o.box.x0 - 1, o.box.y0), 0xFF000000u);
        EXPECT_EQ(c.at(o.box.x1, o.box.y1 - 1), 0xFF000000u);
        // For the first box this is 7,10, one row above the bottom edge at 11, so an outline two
        // pixels thick would fail.
        EXPECT_EQ(c.at(o.box.x0 + 2, o.box.y1 - 2), 0xFF000000u);  // inside, below any label
    }
    EXPECT_NE(c.at(5, 6), c.at(20, 10)) << "event and function areas in different colours";
}

// Tags stand beside the areas, not over them, and the legend below the
// picture leaves the picture as it was, a line per area.
TEST(Areas, TagsBesideAndLegendBelow)
{
    Canvas c(120, 60, 0xFF000000u);
    std::vector<OverlayBox> boxes = {{{30, 6, 60, 30}, false, "hdg_button", "gauge02 area 4: event ap_heading"},
                                     {{70, 10, 100, 40}, true, "mode_knob", "gauge03 area 1: mouse function"}};
    std::string error;
    ASSERT_TRUE(draw_areas(c, boxes, error)) << error;
    ASSERT_TRUE(draw_area_tags(c, boxes, error)) << error;
    for (const OverlayBox& o : boxes) {
        bool tagged = false;
        for (int y = o.box.y0; y < o.box.y1; ++y) {
            for (int x = o.box.x0 + 1; x < o.box.x1 - 1; ++x) {
                // The first and last rows are the outline itself, and the x range already leaves
                // out its columns; for the first box that leaves columns 31 to 58 and rows 7 to
                // 28, where a tag must not reach.
                if (y > o.box.y0 && y < o.box.y1 - 1) EXPECT_EQ(c.at(x, y), 0xFF000000u) << "inside at " << x << "," << y;
            }
            for (int x = 0; x < o.box.x0; ++x) tagged |= c.at(x, y) != 0xFF000000u;
        }
        EXPECT_TRUE(tagged) << o.label << ": no tag left of it";
    }
    // The legend enlarges the canvas in place, so a copy keeps the picture to compare with.
    const Canvas before = c;
    ASSERT_TRUE(add_area_legend(c, boxes, error)) << error;
    // Asserted before the comparison, whose loops use the old size to read the new canvas.
    ASSERT_GE(c.width, before.width);
    ASSERT_GE(c.height, before.height + 2 * 12);
    for (int y = 0; y < before.height; ++y) {
        for (int x = 0; x < before.width; ++x) ASSERT_EQ(c.at(x, y), before.at(x, y)) << x << "," << y;
    }
    // Each legend line has text in its area's colour.
    for (int line = 0; line < 2; ++line) {
        bool text = false;
        // The first legend line is looked for from 4 rows below the old picture, the second 16
        // rows further, each over 14 rows: under a 60-row picture that means rows 64 to 77 and 80
        // to 93.
        for (int y = before.height + 4 + line * 16; y < before.height + 4 + line * 16 + 14; ++y) {
            // An exact match needs at least one pixel in the full colour: cyan for a mouse
            // function, magenta for an event.
            for (int x = 0; x < c.width; ++x) text |= c.at(x, y) == (boxes[line].function ? 0xFF40FFFFu : 0xFFFF40FFu);
        }
        EXPECT_TRUE(text) << "legend line " << line + 1;
    }
}

}  // namespace
