// The window's watch on its module files: a file still being written is
// left alone and reloaded once when whole; a file gone, empty or a folder
// is told once, with nothing reloaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "panel/panel_file.h"
#include "view/module_copies.h"

namespace {

namespace fs = std::filesystem;

// Drives ModuleCopies::poll against a real module file that the tests rewrite, delete or turn into
// a folder, and checks what each poll returns. The fixture gives every test its own folder with
// one module copy and a panel naming that module, so the expected index is 0. The cases rest on
// two looks: the first poll after a change returns nothing, and the next one, finding the file as
// it was, returns one Change with either a copy path or a problem text. A poll added between steps
// shifts that count.
std::string bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes, std::ios::openmode mode)
{
    std::ofstream out(path, std::ios::binary | mode);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ModuleWatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A parameterised test's name holds a slash, which would make a nested folder:
        // IsToldOnceAndNothingReloaded/empty becomes IsToldOnceAndNothingReloaded_empty.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) c = c == '/' ? '_' : c;
        dir = std::string(TEST_OUTPUT_DIR) + "/module_watch/" + name;
        // An earlier run's module must go first, because copy_file without options fails when its
        // target exists.
        fs::remove_all(dir);
        fs::create_directories(dir);
        original = dir + "/corvane.gau";
        fs::copy_file(std::string(MODULE_DIR) + "/corvane.gau", original);
        const PanelFile file = parse_panel("[panel]\nsize=300,300\ngauge00=corvane, 0, 0\n", dir + "/watch.ini");
        copies = std::make_unique<ModuleCopies>(file, dir);
        ASSERT_EQ(copies->count(), 1u);
        ASSERT_TRUE(copies->poll().empty()) << "nothing changed yet";
    }

    std::string dir, original;
    std::unique_ptr<ModuleCopies> copies;
};

TEST_F(ModuleWatch, AFileWrittenInTwoHalvesIsReloadedOnceWhenWhole)
{
    // Another module's bytes: a rebuilt file of another size.
    const std::string whole = bytes_of(std::string(MODULE_DIR) + "/dunholt.gau");
    // bytes_of gives an empty string for a file it cannot open, so this stops a missing module
    // from making both halves empty.
    ASSERT_GT(whole.size(), 1000u);
    const size_t half = whole.size() / 2;

    write_file(original, whole.substr(0, half), std::ios::trunc);
    EXPECT_TRUE(copies->poll().empty()) << "reloaded while half written";
    // Appending keeps the first half in place, so the file has changed again since the last look
    // and the wait starts over.
    write_file(original, whole.substr(half), std::ios::app);
    EXPECT_TRUE(copies->poll().empty()) << "reloaded while still changing";

    const std::vector<ModuleCopies::Change> changes = copies->poll();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].index, 0u);
    EXPECT_EQ(changes[0].problem, "");
    EXPECT_EQ(bytes_of(changes[0].copy), whole) << "the copy is not the whole new file";

    EXPECT_TRUE(copies->poll().empty()) << "reloaded twice";
    EXPECT_TRUE(copies->poll().empty()) << "reloaded twice";
}

// Each bad state: one line on the second look (the first sees it change),
// none after while it stays, and no copy to reload.
struct BadState {
    const char* name;
    // A plain function pointer, so the lambdas in the list below must capture nothing.
    void (*make)(const std::string& path);
    const char* problem;
};

class ModuleWatchBadState : public ModuleWatch, public ::testing::WithParamInterface<BadState> {};

TEST_P(ModuleWatchBadState, IsToldOnceAndNothingReloaded)
{
    GetParam().make(original);
    EXPECT_TRUE(copies->poll().empty()) << "told before it stayed";
    const std::vector<ModuleCopies::Change> changes = copies->poll();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].problem, GetParam().problem);
    EXPECT_EQ(changes[0].copy, "");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(copies->poll().empty()) << "told again while unchanged";
}

INSTANTIATE_TEST_SUITE_P(
    States, ModuleWatchBadState,
    ::testing::Values(BadState{"empty", [](const std::string& p) { write_file(p, "", std::ios::trunc); }, "is empty"},
                      BadState{"deleted", [](const std::string& p) { fs::remove(p); }, "is missing"},
                      BadState{"folder",
                               [](const std::string& p) {
                                   // The file has to go first, since a folder cannot be created
                                   // under a name a file holds.
                                   fs::remove(p);
                                   fs::create_directory(p);
                               },
                               "is a folder"}),
    [](const ::testing::TestParamInfo<BadState>& info) { return std::string(info.param.name); });

// Told once for each state it is found in: gone, back (reloaded), gone again.
TEST_F(ModuleWatch, AFileGoneAgainAfterAReloadIsToldAgain)
{
    const std::string whole = bytes_of(original);
    for (int round = 0; round < 2; ++round) {
        fs::remove(original);
        // The first look sees the file gone and returns nothing; the second look, below, is the
        // one that tells it.
        copies->poll();
        const std::vector<ModuleCopies::Change> gone = copies->poll();
        ASSERT_EQ(gone.size(), 1u) << "round " << round;
        EXPECT_EQ(gone[0].problem, "is missing") << "round " << round;

        // The padding gives each return a new size: one zero byte over the original in round 0,
        // two in round 1, so neither can pass for the file loaded before it.
        write_file(original, whole + std::string(round + 1, '\0'), std::ios::trunc);
        copies->poll();
        const std::vector<ModuleCopies::Change> back = copies->poll();
        ASSERT_EQ(back.size(), 1u) << "round " << round;
        EXPECT_EQ(back[0].problem, "") << "round " << round;
        copies->release(back[0].copy);
    }
}

}  // namespace
