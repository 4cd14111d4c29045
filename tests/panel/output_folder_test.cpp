// A run's output folder: all or nothing, and owned by the run. A run that
// faults leaves no new file; one whose expectations fail writes its
// results; a second run replaces the first one's files and nothing else;
// an unwritable folder is refused before the first update, with the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "commands/commands.h"
#include "base/output_folder.h"

namespace fs = std::filesystem;

namespace {

// Runs scenarios through the command line and then looks at what is left on disk. Each test starts
// from an emptied folder of its own, writes a one-gauge fixture panel into it, and lets run write
// the scenario beside the panel and return the status and both streams. The folder listings are
// then compared as sets of names, often with those from before the run. The runs of one test share
// nothing but these files, so their order matters where a later run has to find an earlier one's
// output.
struct Outcome {
    int status;
    std::string out, err;
};

// Removes what an earlier test session left, so listings start from nothing. Two tests must not
// share a name, or one would delete the other's files.
fs::path fresh(const std::string& name)
{
    const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "output_folders" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A panel of the fixture gauge; its own variable 0x502 = 1 makes its needle
// callback crash at that update.
fs::path fixture_panel(const fs::path& dir)
{
    const fs::path panel = dir / "p.ini";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // panel is read.
    std::ofstream(panel) << "[panel]\nsize=100,100\ngauge00=fx_good!fixture, 0, 0, 64\n";
    return panel;
}

Outcome run(const fs::path& panel, const std::string& scenario_text, const fs::path& out_dir,
            const std::string& modules = FIXTURE_DIR)
{
    // Always the same file beside the panel, so a second run in that folder overwrites the first
    // one's scenario.
    const fs::path scenario = panel.parent_path() / "s.scenario";
    std::ofstream(scenario) << scenario_text;
    std::ostringstream out, err;
    const int status =
        run_cli({"run", panel.string(), scenario.string(), "--out", out_dir.string(), "--modules", modules}, out, err);
    return {status, out.str(), err.str()};
}

// With an error code the iterator does not throw: a folder that is missing gives an empty set.
// Subfolders are listed by name but not entered.
std::set<std::string> files_in(const fs::path& dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
}

// Counts newlines, so a result of 1 means one finished line; text without a final newline counts
// as 0.
size_t lines(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(OutputFolder, ASecondRunReplacesTheFirstRunsFilesAndNothingElse)
{
    const fs::path dir = fresh("owned"), out = dir / "out";
    const fs::path panel = fixture_panel(dir);
    fs::create_directories(out);
    std::ofstream(out / "notes.txt") << "the user's own\n";
    const Outcome first = run(panel, "at 0 snapshot a\nat 0.1 snapshot b\n", out);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(files_in(out), (std::set<std::string>{".panelhost-files", "a.png", "b.png", "contact_sheet.png",
                                                     "events.log", "notes.txt", "summary.json"}));
    // The second scenario takes only snapshot c, so a.png and b.png must go, while notes.txt,
    // which no run wrote, must stay.
    const Outcome second = run(panel, "at 0 snapshot c\n", out);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(files_in(out), (std::set<std::string>{".panelhost-files", "c.png", "contact_sheet.png", "events.log",
                                                     "notes.txt", "summary.json"}));
    std::ifstream notes(out / "notes.txt");
    std::string line;
    std::getline(notes, line);
    EXPECT_EQ(line, "the user's own");
}

TEST(OutputFolder, AManifestCannotLeadTheRunOutOfItsFolder)
{
    const fs::path dir = fresh("manifest"), out = dir / "out";
    const fs::path panel = fixture_panel(dir);
    fs::create_directories(out);
    std::ofstream(dir / "outside.txt") << "x";
    std::ofstream(out / "inside.txt") << "x";
    // Entries that do not name a file of the run: the parent folder with either slash, an absolute
    // path, the folder itself, an empty line and a file that does not exist. The run must still
    // succeed, and inside.txt, which is not listed, must survive.
    std::ofstream(out / OutputFolder::manifest_name) << "../outside.txt\n..\\outside.txt\n" << (dir / "outside.txt").string()
                                                     << "\n.\n\nnothing_there.png\n";
    ASSERT_EQ(run(panel, "at 0 snapshot a\n", out).status, 0);
    EXPECT_TRUE(fs::exists(dir / "outside.txt"));
    EXPECT_TRUE(fs::exists(out / "inside.txt"));
    EXPECT_TRUE(fs::exists(out / "a.png"));
}

TEST(OutputFolder, ARunStoppedByAFaultLeavesNothingNew)
{
    const fs::path dir = fresh("fault"), out = dir / "out";
    const fs::path panel = fixture_panel(dir);
    // A good run first, so the test also shows that a later fault does not remove the earlier
    // results.
    ASSERT_EQ(run(panel, "at 0 snapshot before\n", out).status, 0);
    const std::set<std::string> earlier = files_in(out);
    // Two snapshots written, then the gauge crashes: none of it stays.
    const Outcome r = run(panel, "at 0 snapshot one\nat 0.1 snapshot two\nat 0.2 set 0x502 = 1\nat 0.5 snapshot three\n",
                          out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("fx_good.gau: needle callback of element 3 (needle): crashed"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");  // no summary naming files that are not there
    // Equal sets mean that before.png is still there and that neither one.png nor two.png was
    // added.
    EXPECT_EQ(files_in(out), earlier);
    // Into a folder that was not there: not even the folder stays.
    const fs::path fresh_out = dir / "new_out";
    EXPECT_EQ(run(panel, "at 0 snapshot one\nat 0.2 set 0x502 = 1\nat 0.5 snapshot two\n", fresh_out).status, 1);
    EXPECT_FALSE(fs::exists(fresh_out));
}

TEST(OutputFolder, FailedExpectationsAreResultsAndWritten)
{
    const fs::path dir = fresh("results"), out = dir / "out";
    const Outcome r = run(fixture_panel(dir), "at 0 snapshot a\nat 0 expect 0x501 = 5\n", out);
    // The status is 1 as for a fault; the difference is that the files are written.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_TRUE(fs::exists(out / "a.png"));
    EXPECT_TRUE(fs::exists(out / "events.log"));
    EXPECT_TRUE(fs::exists(out / "summary.json"));
}

TEST(OutputFolder, AnUnwritableFolderIsRefusedBeforeTheFirstUpdateWithTheReason)
{
    const fs::path dir = fresh("unwritable");
    const fs::path panel = fixture_panel(dir);
    std::ofstream(dir / "a_file") << "x";
    struct Case {
        fs::path out;
        const char* reason;
    } cases[] = {
        {dir / "a_file", ": not a folder"},
        {dir / "a_file" / "below", ": "},
    };
    for (const Case& c : cases) {
        const Outcome r = run(panel, "at 0 snapshot a\nat 1 snapshot b\n", c.out);
        EXPECT_EQ(r.status, 2) << c.out;  // the user's to fix, as a bad --out of render
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("panelhost: cannot write the output folder \"", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("%1"), std::string::npos) << r.err;
    }
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"a_file", "p.ini", "s.scenario"}));
}

TEST(OutputFolder, ScenariosPastTheLimitsAreRefused)
{
    const fs::path dir = fresh("limits"), out = dir / "out";
    const fs::path panel = fixture_panel(dir);
    std::string many;
    // Counts from 0 up to and including 1000, which makes 1001 snapshots, one over the limit.
    for (int i = 0; i <= 1000; ++i) many += "at 0 snapshot s" + std::to_string(i) + "\n";
    const Outcome shots = run(panel, many, out);
    EXPECT_EQ(shots.status, 2);
    EXPECT_NE(shots.err.find("1001 snapshots, more than a run may take (1000)"), std::string::npos) << shots.err;
    // 1000 updates a second for 20000 seconds are 20000000, twice what is allowed.
    const Outcome longest = run(panel, "rate 1000\nat 0 snapshot a\nend 20000\n", out);
    EXPECT_EQ(longest.status, 2);
    EXPECT_NE(longest.err.find("20000000 updates, more than a run may take (10000000)"), std::string::npos)
        << longest.err;
    // Both scenarios were refused before the output folder was created.
    EXPECT_FALSE(fs::exists(out));
}

TEST(OutputFolder, EveryStepRunsThoughItFallsBetweenUpdates)
{
    const fs::path dir = fresh("between"), out = dir / "out";
    const fs::path panel = fixture_panel(dir);
    // At rate 30 the last step, at 1.99 s, comes after the update at 59/30 s.
    const Outcome late = run(panel, "rate 30\nat 0 snapshot a\nat 1.99 expect 0x501 = 5\n", out);
    EXPECT_EQ(late.status, 1) << late.out;
    EXPECT_NE(late.out.find("0 of 1 expectations met"), std::string::npos) << late.out;
    std::string shots;
    for (int i = 0; i < 200; ++i) shots += "at " + std::to_string(i * 0.01) + " snapshot s" + std::to_string(i) + "\n";
    const Outcome many = run(panel, "rate 30\n" + shots, out);
    ASSERT_EQ(many.status, 0) << many.err;
    size_t pictures = 0;
    for (const std::string& name : files_in(out)) pictures += name.size() > 4 && name.compare(0, 1, "s") == 0 &&
                                                             name.compare(name.size() - 4, 4, ".png") == 0;
    EXPECT_EQ(pictures, 200u);
}

// A file in the folder that no earlier run wrote is the user's: a run
// that would write that name is refused before it starts and changes
// nothing there, whichever of its files it is and in whatever case.
TEST(OutputFolder, AFileNoRunWroteIsNeverReplaced)
{
    const fs::path dir = fresh("foreign"), out = dir / "out";
    const fs::path panel = fixture_panel(dir);
    const char* const names[] = {"events.log", "summary.json", "contact_sheet.png", "a.png", "SUMMARY.JSON", "A.png"};
    for (const char* name : names) {
        fs::remove_all(out);
        fs::create_directories(out);
        std::ofstream(out / name) << "the user's own";
        const Outcome r = run(panel, "at 0 snapshot a\n", out);
        EXPECT_EQ(r.status, 2) << name;  // refused before it starts: the --out is the user's to change
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("is there and no earlier run wrote it"), std::string::npos) << r.err;
        EXPECT_EQ(files_in(out), std::set<std::string>{name}) << name;
        std::ifstream kept(out / name);
        std::string text;
        std::getline(kept, text);
        EXPECT_EQ(text, "the user's own") << name;
    }
    // Once a run wrote them, the next one replaces them.
    fs::remove_all(out);
    ASSERT_EQ(run(panel, "at 0 snapshot a\n", out).status, 0);
    EXPECT_EQ(run(panel, "at 0 snapshot a\n", out).status, 0);
}

TEST(OutputFolder, SnapshotNamesThatCollideWithTheRunsFilesAreRefused)
{
    const fs::path dir = fresh("collide"), out = dir / "out";
    const fs::path panel = fixture_panel(dir);
    struct Case {
        const char* scenario;
        const char* fault;
    } const cases[] = {
        {"at 0 snapshot contact_sheet\n", "snapshot name contact_sheet is taken by a file the run writes"},
        {"at 0 snapshot Events\n", "snapshot name Events is taken by a file the run writes"},
        {"at 0 snapshot summary\n", "snapshot name summary is taken by a file the run writes"},
        {"at 0 snapshot one\nat 1 snapshot ONE\n", "snapshot name ONE used again (first on line 1)"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(panel, c.scenario, out);
        EXPECT_EQ(r.status, 2) << c.scenario;
        EXPECT_NE(r.err.find(c.fault), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

// Whatever a scenario's own words hold (its title here), every line of
// events.log is one line without a control character.
TEST(OutputFolder, EventsLogLinesHoldNoControlCharacter)
{
    const fs::path dir = fresh("events_log"), out = dir / "out";
    const Outcome r = run(fixture_panel(dir), "title a\x1B[2J\a\x7F" "b\x01\nat 0 snapshot a\n", out);
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream log(out / "events.log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("(a\\x1B[2J\\x07\\x7Fb\\x01)"), std::string::npos) << text;
    for (char c : text) {
        if (c != '\n') ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << text;
    }
}

}  // namespace
