// panelhost's command line: bad input of every kind gets one line naming the
// file and the fault and a non-zero status; the real program is run on a few
// cases to see its exit status and its streams.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_path.h"
#include "commands/commands.h"
#include "drawing/png.h"
#include "panel/panel_file.h"
#include "program.h"
#include "rig.h"
#include "view/module_copies.h"

namespace {

// What one in-process call of the command line gave back. The two streams are kept apart, so a
// test can demand that stderr is a single line while stdout holds something else or nothing.
struct Outcome {
    int status;
    std::string out, err;
};

// Calls run_cli in the test's own process with string streams in place of the console. The list
// starts with the command word, such as "render", without a program name before it. The Program
// tests go through run_program instead.
Outcome cli(std::vector<std::string> args)
{
    std::ostringstream out, err;
    int status = run_cli(args, out, err);
    return {status, out.str(), err.str()};
}

// Builds the path and touches no file. A picture from an earlier run may still lie there, so a
// test that expects none to be written has to delete it first.
std::string output_png(const std::string& name)
{
    return std::string(TEST_OUTPUT_DIR) + "/" + name + ".png";
}

// One refused command line. The words in args may be placeholders that the test body resolves: a
// word starting with "fx_" is a fixture, and "OUT" is the picture's path. line_start has to be the
// very beginning of stderr, while fault may stand anywhere in it.
struct BadInput {
    std::vector<std::string> args;
    const char* line_start;
    const char* fault;
};

class BadInputs : public ::testing::TestWithParam<BadInput> {};

// Runs one row through cli() and checks the form of the message as well as its content: a status
// other than 0, one line, the right file or program name in front, and the fault somewhere in the
// text.
TEST_P(BadInputs, OneLineNamingTheFileAndTheFault)
{
    // A copy, because GetParam() hands out a const reference and the placeholders are replaced in
    // place.
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        // rfind with position 0 can only match at the start, so this is a prefix test. "fx_good"
        // becomes a path, while "--set", "0x8A=fast" and "nowhere/missing.gau" are passed on as
        // they are.
        if (a.rfind("fx_", 0) == 0) {
            a = fixture_path(a);
        } else if (a == "OUT") {
            a = output_png("bad_input");
        }
    }
    Outcome r = cli(args);
    EXPECT_NE(r.status, 0);
    // Has to stop the test here. For an empty text size() - 1 wraps round to npos, which is also
    // what find returns when there is no line end, so the one-line check below would pass on no
    // message at all.
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // exactly one line
    EXPECT_EQ(r.err.rfind(GetParam().line_start, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(GetParam().fault), std::string::npos) << r.err;
}


// The plainest render command for a fixture. The name and "OUT" stay placeholders here, since the
// test body turns them into paths.
std::vector<std::string> render_of(const std::string& fixture)
{
    return {"render", fixture, "-o", "OUT"};
}

// Faults of the module itself. The line is expected to start with the bare file name, without its
// folder: "nowhere/missing.gau" is told as "missing.gau: ". The cycle and the 16-bit bitmap are
// tried with inspect as well as render, so both commands have to find them.
INSTANTIATE_TEST_SUITE_P(
    Modules, BadInputs,
    ::testing::Values(
        BadInput{{"render", "nowhere/missing.gau", "-o", "OUT"}, "missing.gau: ", "no such file"},
        BadInput{render_of("fx_not_a_module"), "fx_not_a_module.gau: ", "not a loadable 32-bit Windows module"},
        BadInput{render_of("fx_no_linkage"), "fx_no_linkage.gau: ", "no export named Linkage"},
        BadInput{render_of("fx_bad_import"), "fx_bad_import.gau: ", "malformed ImportTable: entry 1"},
        BadInput{render_of("fx_name_outside"), "fx_name_outside.gau: ", "gauge_name points outside the module's image"},
        BadInput{render_of("fx_unterminated"), "fx_unterminated.gau: ", "failure list has no zero record within 64"},
        BadInput{render_of("fx_cycle"), "fx_cycle.gau: ", "leads back to an element already in the tree"},
        BadInput{render_of("fx_missing_bitmap"), "fx_missing_bitmap.gau: ", "bitmap 0x999 not found"},
        BadInput{render_of("fx_unknown_type"), "fx_unknown_type.gau: ", "element 4: unknown element_type 3"},
        BadInput{render_of("fx_calibration_0"), "fx_calibration_0.gau: ", "calibration table of size 0"},
        BadInput{render_of("fx_bitmap_16bit"), "fx_bitmap_16bit.gau: ", "bitmap 0x100: not an 8-bit palette bitmap (16"},
        BadInput{render_of("fx_bitmap_truncated"), "fx_bitmap_truncated.gau: ", "bitmap 0x100: truncated"},
        BadInput{{"inspect", "fx_cycle"}, "fx_cycle.gau: ", "leads back"},
        BadInput{{"inspect", "fx_bitmap_16bit"}, "fx_bitmap_16bit.gau: ", "not an 8-bit palette bitmap"},
        BadInput{{"render", "fx_good", "--gauge", "nothing", "-o", "OUT"}, "fx_good.gau: ", "no gauge named \"nothing\""}));

// Faults of the command line, told under the name panelhost because no module is to blame.
// "0x8A:900" lacks the equals sign and "0x8A=fast" has no number after it; both count as a
// malformed --set. In "--scale -1" the -1 must be taken as the value and refused as such, not read
// as another option. A "--set" at the very end has no value to take.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, BadInputs,
    ::testing::Values(
        BadInput{{"render", "fx_good", "--bogus", "1", "-o", "OUT"}, "panelhost: ", "unknown option --bogus"},
        BadInput{{"render", "fx_good", "--set", "0x8A:900", "-o", "OUT"}, "panelhost: ", "malformed --set \"0x8A:900\""},
        BadInput{{"render", "fx_good", "--set", "0x8A=fast", "-o", "OUT"}, "panelhost: ", "malformed --set"},
        BadInput{{"render", "fx_good", "--click", "5;5", "-o", "OUT"}, "panelhost: ", "malformed --click"},
        BadInput{{"render", "fx_good", "--frames", "0", "-o", "OUT"}, "panelhost: ", "malformed --frames"},
        BadInput{{"render", "fx_good", "--scale", "-1", "-o", "OUT"}, "panelhost: ", "malformed --scale"},
        BadInput{{"render", "fx_good", "--set"}, "panelhost: ", "option --set needs a value"},
        BadInput{{"render", "fx_good"}, "panelhost: ", "render needs --out"},
        BadInput{{"inspect", "fx_good", "--frames", "3"}, "panelhost: ", "unknown option --frames for inspect"},
        BadInput{{"draw", "fx_good"}, "panelhost: ", "unknown command \"draw\""}));

// Three clicks in the order given: 5,5 falls in area 1 and sends 0x10400, 20,5 falls in area 2 and
// sends 0x10401, and 40,40 hits no area, so that only the help_id is told.
TEST(Cli, ClicksBetweenUpdatesPrintTheirKeyEvents)
{
    Outcome r = cli({"render", fixture_path("fx_good"), "--click", "5,5", "--click", "20,5", "--click", "40,40", "-o",
                 output_png("clicks")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole of stdout is compared, so the order of the lines counts and any further output
    // would fail the test.
    EXPECT_EQ(r.out,
              "click 5,5: area 1\nkey event 0x10400 (66560) value 0\n"
              "click 20,5: area 2\nkey event 0x10401 (66561) value 0\n"
              "click 40,40: no area (help_id 0x77)\n");
}

// A draw_routine that never plots its element list is a failure of the command with status 1,
// whether the gauge is rendered alone, placed on a panel or only inspected.
TEST(Cli, AGaugeThatPlotsNothingIsReportedOnceAndNothingIsWritten)
{
    const std::string png = output_png("empty_draw");
    // Removes the picture of an earlier run; without this the checks for a missing file could fail
    // on a leftover. It serves both renders below, which share the path.
    DeleteFileA(png.c_str());
    // With 20 frames a message given once per frame would appear twenty times. The comparison with
    // the full text of stderr is what proves that it comes once.
    Outcome r = cli({"render", fixture_path("fx_empty_draw"), "--frames", "20", "-o", png});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fx_empty_draw.gau: gauge \"fixture\": its draw_routine did not call element_list_plot, so "
                     "nothing new is drawn\n");
    EXPECT_EQ(GetFileAttributesA(png.c_str()), INVALID_FILE_ATTRIBUTES);
    // On a panel too.
    const std::string panel = std::string(TEST_OUTPUT_DIR) + "/empty_draw_render.ini";
    // The stream is a temporary, so it is closed at the end of this statement and the panel file
    // is complete before cli() reads it. The entry names module and gauge as
    // fx_empty_draw!fixture, and --modules says in which folder to look.
    std::ofstream(panel) << "[panel]\nsize=100,100\ngauge00=fx_empty_draw!fixture, 0, 0, 64\n";
    Outcome p = cli({"render", panel, "--modules", FIXTURE_DIR, "-o", png});
    EXPECT_EQ(p.status, 1) << p.err;
    EXPECT_NE(p.err.find("its draw_routine did not call element_list_plot"), std::string::npos) << p.err;
    EXPECT_EQ(GetFileAttributesA(png.c_str()), INVALID_FILE_ATTRIBUTES);
    // The same verdict from inspect.
    Outcome i = cli({"inspect", fixture_path("fx_empty_draw")});
    EXPECT_EQ(i.status, 1);
    EXPECT_NE(i.err.find("its draw_routine did not call element_list_plot"), std::string::npos) << i.err;
}

// Checks what inspect says about the records of two fixtures, one of header version 610 and
// fx_v800, whose needle record is 236 bytes long instead of 224 and whose mouse list is told as
// standing in header word 20.
TEST(Cli, InspectPrintsTheRecords)
{
    Outcome r = cli({"inspect", fixture_path("fx_good")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each phrase is looked for on its own, so the order and layout of the lines may change
    // without breaking the test. Tokens are expected in both notations: 0x501 is 1281 and 0x10400
    // is 66560.
    for (const char* part : {"gauge \"fixture\": header version 610", "element 3 (needle), 224 bytes",
                             "element 1 (static image)", "(hidden)", "bitmap 0x303: 16 x 16, 8-bit palette",
                             "value 100 at (32,8), -90 deg", "source_var token 0x501 (1281)",
                             "failures: {key 1, action 3}", "char_count 4, font \"Courier New\"",
                             "event 0x10400 (66560)", "help_id 0x77", "initialize_var lookup_var"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    }
    Outcome v800 = cli({"inspect", fixture_path("fx_v800")});
    ASSERT_EQ(v800.status, 0) << v800.err;
    EXPECT_NE(v800.out.find("element 1 (needle), 236 bytes"), std::string::npos) << v800.out;
    EXPECT_NE(v800.out.find("mouse list in header word 20:"), std::string::npos) << v800.out;
}

TEST(Cli, BenchPrintsFigures)
{
    // The bench holds a gauge's own variables at 1; the fixture's mode
    // variable at 1 would crash its needle callback on purpose.
    Outcome r = cli({"bench", fixture_path("fx_good"), "--set", "0x502=0", "--frames", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Times differ from machine to machine, so only the labels are checked. The counts further
    // down depend on the fixture alone: one needle, one readout, one icon and one switch area,
    // each of which the bench must have found and driven.
    EXPECT_NE(r.out.find("update+draw per frame: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("plain copy of the same pixels: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("driven: 1 needle(s) sweeping their scales; 1 readout(s) counting"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1 icon(s), 1 blinking through their tokens; 1 switch area(s)"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------- the program itself

// The frame benchmark in one run, as JSON: figures for each panel, and the
// DME's readouts brought up by clicking its mode knob.
TEST(Program, BenchPanelPrintsOneJsonObjectWithFiguresPerPanel)
{
    const std::string panel = std::string(TEST_OUTPUT_DIR) + "/bench_small.ini";
    {
        // The inner block ends the stream's life, which writes out and closes the file before
        // another process opens it.
        std::ofstream out(panel);
        out << "[panel]\nsize=700,330\nbackground_color=1,2,3\n"
               "gauge00=corvane!Tolvar Zemk Fuel Flow 1, 0, 0, 255\n"
               "gauge01=bellhurst!Velden DME 1, 300, 0, 318\n";
    }
    const std::string modules = std::string(GAUGE_DIR);
    // The same panel is given twice on purpose: two results must come back even when the names are
    // equal. The paths are quoted because the gauge and output folders may contain spaces.
    ProgramRun r = run_program("bench-panel \"" + panel + "\" \"" + panel + "\" --modules \"" + modules +
                               "\" --frames 20 --runs 5 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.front(), '{');
    // The first line end must also be the last character, so a program that reads stdout gets the
    // whole object as one line.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    // "readouts":2 together with "readouts_showing_text":2 asks that both of the DME's readouts
    // came to show text. Speeds are checked by their keys alone, since their values vary.
    for (const char* part : {"\"command\":\"bench-panel\"", "\"runs\":5", "\"width\":700", "\"fps\":{\"min\":",
                             "\"ratio\":{\"min\":", "\"steady_ratio\":{", "\"readouts\":2,\"readouts_showing_text\":2",
                             "\"ok\":true}"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    }
    // Both panels measured.
    const size_t first = r.out.find("\"file\":");
    // Stops before the second search if there is no first match: npos + 1 would wrap to 0 and
    // search the text from its start again.
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(r.out.find("\"file\":", first + 1), std::string::npos);
    // The same bench without --json prints a table for people. Here it must not mention "readouts
    // show text", the JSON run over this panel having found both of them showing it.
    ProgramRun text = run_program("bench-panel \"" + panel + "\" --modules \"" + modules + "\" --frames 20 --runs 5");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("frames/s min/median/max"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("readouts show text"), std::string::npos) << text.out;
    // Five runs are accepted above, four are refused. The status is 2, where a faulty module gives
    // 1 in the other tests.
    EXPECT_EQ(run_program("bench-panel \"" + panel + "\" --runs 4").status, 2);
}

// Compares the program's picture with geometry read from the gauge itself. On an even scale 450 of
// 1800 would fall on mark 2 of 8; the gauge's nonlinearity table has to bring it between marks 4
// and 5, so a host that ignored the table would fail here.
TEST(Program, RendersFuelFlowAt450BetweenTheFourAndFiveMarks)
{
    const std::string png = output_png("corvane_450");
    ProgramRun r = run_program("render \"" + gauge_path("corvane") + "\" --set 0x8A=450 -o \"" + png + "\"");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    Canvas shown;
    std::string fault;
    ASSERT_TRUE(read_png(png, shown, fault)) << png << " " << fault;
    ASSERT_EQ(shown.width, 255);
    ASSERT_EQ(shown.height, 255);
    // The same gauge in-process, for the picture without the needle.
    Rig rig;
    ASSERT_TRUE(rig.start(gauge_path("corvane")));
    ASSERT_TRUE(rig.frames(1));
    auto* needle = reinterpret_cast<NeedleElement*>(rig.element(2));
    // The direction is measured from the pixels the program wrote, with the in-process rig at hand
    // for comparison, and not from the angle the host meant to draw.
    double tip = needle_tip_direction(rig, 2, &shown);
    // The nine marks are spread evenly from the 0 entry's direction to the
    // 1800 entry's, clockwise over the top.
    const NonlinearityPoint* t = needle->nonlinearity_table;
    // The pixel 127,127 is the middle of a picture of 255 x 255, and the needle's directions are
    // taken from there.
    double first = direction_to({127, 127}, t[0].x, t[0].y);
    // The scale covers more than half a turn, so the signed difference from the first to the last
    // point comes out negative, and 360 turns it into the long way round. With a first direction
    // of 225 and a last of 135, -90 becomes a sweep of 270.
    double sweep = angle_between(direction_to({127, 127}, t[4].x, t[4].y), first) + 360.0;
    // Nine marks leave eight equal steps. With a first direction of 225 and a sweep of 270, mark 4
    // lies at 360 and mark 5 at 393.75. Such values pass a full turn, so they are compared through
    // angle_between and not with a plain less-than.
    double mark4 = first + 4 * sweep / 8, mark5 = first + 5 * sweep / 8;
    double from4 = angle_between(tip, mark4), to5 = angle_between(mark5, tip);
    // Strictly greater than 0 on both sides: a tip exactly on mark 4 or mark 5 fails too.
    EXPECT_GT(from4, 0) << "tip " << tip << ", mark 4 " << mark4;
    EXPECT_GT(to5, 0) << "tip " << tip << ", mark 5 " << mark5;
}

// The gauge is 255 x 255, so a scale of 2 has to give 510 x 510 in the file, not merely a larger
// picture on a canvas of the old size.
TEST(Program, ScaledOutputHasTheScaledSize)
{
    const std::string png = output_png("corvane_scaled");
    ProgramRun r = run_program("render \"" + gauge_path("corvane") + "\" --set 0x8A=900 --scale 2 -o \"" + png + "\"");
    ASSERT_EQ(r.status, 0) << r.err;
    Canvas shown;
    std::string fault;
    ASSERT_TRUE(read_png(png, shown, fault)) << png << " " << fault;
    EXPECT_EQ(shown.width, 510);
    EXPECT_EQ(shown.height, 510);
}

// The one-line rule again, now with the real exit status and the real stderr. One case sets the
// fixture's mode variable 0x502 to 1, which makes its needle callback crash inside the child
// process.
TEST(Program, FaultsExitNonZeroWithOneLine)
{
    struct Case {
        std::string arguments;
        const char* fault;
    } cases[] = {
        {"render \"" + fixture_path("fx_good") + "\" --set 0x502=1 -o \"" + output_png("crash") + "\"",
         "fx_good.gau: needle callback of element 3 (needle): crashed: access violation"},
        {"render \"" + fixture_path("fx_not_a_module") + "\" -o x.png", "fx_not_a_module.gau: not a loadable"},
        {"inspect \"" + fixture_path("fx_missing_bitmap") + "\"", "fx_missing_bitmap.gau: element 3 (needle): bitmap 0x999"},
        {"render \"" + fixture_path("fx_good") + "\" --set 5 -o x.png", "panelhost: malformed --set"},
    };
    for (const Case& k : cases) {
        ProgramRun r = run_program(k.arguments);
        EXPECT_NE(r.status, 0) << k.arguments;
        // A status of -1 is turned down separately. It too differs from 0, so the check above
        // would let it pass.
        EXPECT_NE(r.status, -1) << k.arguments;
        EXPECT_EQ(r.err.rfind(k.fault, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Names in any script, through the real program's command line: input
// files read, output written, and the names echoed as they are, in UTF-8.
TEST(Program, AnyNameWorksForInputAndOutput)
{
    // The names are spelled as UTF-8 bytes, so they do not depend on the encoding of the source
    // file. The last one starts with a four-byte sequence, which takes two UTF-16 units on
    // Windows, and it also has a space, which tests the quoting.
    const std::string names[] = {"\xC3\xBCn\xC3\xAF", "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0",
                                 "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xF0\x9F\x9B\xA9 plane"};
    for (const std::string& name : names) {
        // The path is built from a wide string, because on Windows a path made from a plain
        // std::string is read in the system's code page and not as UTF-8. The variable folder
        // below is the same place in UTF-8, for the command line.
        const std::filesystem::path dir = std::filesystem::path(wide_of(std::string(TEST_OUTPUT_DIR) + "/" + name));
        // Starts from an empty folder. The copy_file calls below throw when their target exists,
        // so a second run of the tests would fail without this.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string folder = std::string(TEST_OUTPUT_DIR) + "/" + name;
        std::ofstream(dir / wide_of(name + ".ini")) << "[panel]\nsize=100,100\ngauge00=fx_good!fixture, 0, 0, 64\n";
        std::ofstream(dir / wide_of(name + ".scenario")) << "at 0 snapshot a\n";
        const std::string out = folder + "/out " + name;
        ProgramRun r = run_program("run \"" + folder + "/" + name + ".ini\" \"" + folder + "/" + name + ".scenario\" --out \"" +
                                   out + "\" --modules \"" + FIXTURE_DIR + "\"");
        EXPECT_EQ(r.status, 0) << r.err;
        // The program must echo the output path byte for byte as it was given, in UTF-8.
        EXPECT_NE(r.out.find(out + "/events.log"), std::string::npos) << r.out;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(wide_of(out + "/a.png")))) << name;
        // A fault names the file in UTF-8 too.
        ProgramRun missing = run_program("render \"" + folder + "/" + name + ".gau\" -o \"" + folder + "/x.png\"");
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.err.rfind(name + ".gau: no such file", 0), 0u) << missing.err;
        const std::string render = folder + "/" + name + ".png";
        ProgramRun drawn = run_program("render \"" + fixture_path("fx_good") + "\" -o \"" + render + "\"");
        EXPECT_EQ(drawn.status, 0) << drawn.err;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(wide_of(render)))) << name;
        // The callback fuzz finds a module in such a folder, named alone or
        // by its folder.
        const std::string modules = folder + "/modules " + name;
        std::filesystem::create_directories(path_of(modules));
        std::filesystem::copy_file(path_of(fixture_path("fx_good")), path_of(modules + "/fx_good.gau"));
        // A folder and a single file must both lead to the same one module. Variable 0x502 is held
        // at 0 so that the fixture does not misbehave on purpose.
        for (const std::string& given : {modules, modules + "/fx_good.gau"}) {
            ProgramRun fuzzed = run_program("fuzz \"" + given + "\" --calls 20 --set 0x502=0");
            EXPECT_EQ(fuzzed.status, 0) << given << ": " << fuzzed.err;
            EXPECT_NE(fuzzed.out.find("fuzz: 1 modules, 2 callbacks and phases"), std::string::npos) << fuzzed.out;
        }
        // A module of such a name that crashes while it loads is known
        // as itself, not as code outside it.
        const std::string crashing = folder + "/crash " + name + ".gau";
        std::filesystem::copy_file(path_of(fixture_path("fx_dllmain_crash")), path_of(crashing));
        ProgramRun crashed = run_program("inspect \"" + crashing + "\"");
        EXPECT_EQ(crashed.status, 1) << crashed.err;
        EXPECT_EQ(crashed.err.rfind("crash " + name + ".gau: library load (entry routine): crashed:", 0), 0u) << crashed.err;
        EXPECT_NE(crashed.err.find("at module offset"), std::string::npos) << crashed.err;
        // The file fuzz reads its modules from there too.
        ProgramRun mutated = run_program("file-fuzz --modules \"" + modules +
                                         "\" --module-mutants 2 --text-mutants 0 --jobs 2");
        EXPECT_EQ(mutated.status, 0) << mutated.err;
        EXPECT_NE(mutated.out.find("2 module mutants of 1 modules"), std::string::npos) << mutated.out;
    }
}

// The window's private copies of a panel's modules, from a folder of any
// name: made, and made anew when the original is rebuilt.
TEST(ModuleCopies, AnyFolderNameIsCopiedAndWatched)
{
    const std::string folder = std::string(TEST_OUTPUT_DIR) + "/copies \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x9B\xA9";
    std::filesystem::remove_all(path_of(folder));
    std::filesystem::create_directories(path_of(folder));
    const std::string original = folder + "/fx_good.gau";
    std::filesystem::copy_file(path_of(fixture_path("fx_good")), path_of(original));
    std::ofstream(path_of(folder + "/p.ini")) << "[panel]\nsize=100,100\ngauge00=fx_good!fixture, 0, 0, 64\n";
    std::string first;
    {
        // Lives in a block of its own, because the last check of the test is about what its
        // destructor leaves behind.
        ModuleCopies copies(read_panel_file(folder + "/p.ini"), folder);
        ASSERT_EQ(copies.count(), 1u);
        EXPECT_EQ(copies.original(0), original);
        first = copies.folder() + "/fx_good.gau";
        EXPECT_EQ(std::filesystem::file_size(path_of(first)), std::filesystem::file_size(path_of(original)));
        EXPECT_TRUE(copies.poll().empty());
        // A rebuild that grows the file: seen, then copied once it stays.
        std::ofstream(path_of(original), std::ios::app | std::ios::binary) << std::string(512, '\0');
        // The first poll after the change returns nothing, and the next one, which finds the file
        // as the last one did, returns the copy. Two polls are needed, so that a file still being
        // written is not copied halfway.
        EXPECT_TRUE(copies.poll().empty());
        const std::vector<ModuleCopies::Change> changes = copies.poll();
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].problem, "");
        // The new copy is found through the path in the change. Nothing here assumes that it is
        // the same path as the first copy's.
        EXPECT_EQ(std::filesystem::file_size(path_of(changes[0].copy)), std::filesystem::file_size(path_of(original)));
    }
    // When the object goes, its copies go with it. The path was kept in a variable outside the
    // block so that it can still be asked for.
    EXPECT_FALSE(std::filesystem::exists(path_of(first)));
}

}  // namespace
