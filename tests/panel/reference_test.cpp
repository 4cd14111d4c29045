// Reference pictures: a gauge or the whole panel against a stored PNG,
// written by the run itself and never over the user's files unless asked;
// a mismatch fails, writes its difference and marks the contact sheet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/input_file.h"
#include "base/error.h"
#include "base/text_lines.h"
#include "commands/commands.h"
#include "drawing/picture_compare.h"
#include "drawing/png.h"
#include "scenario/scenario.h"

namespace {

namespace fs = std::filesystem;

// The 64 is a size_t before it is shifted by 20, so the figure passed, 67,108,864 bytes, is worked
// out in that type and not in int.
std::string read_all(const fs::path& path)
{
    return read_input_file(path.string(), "file", size_t(64) << 20);
}

// ------------------------------------------------------------ comparing

TEST(PictureCompare, WithinLevelsPerChannelAndSizes)
{
    // The fill is alpha FF, red 10, green 20, blue 30. Each case changes the one pixel at (1, 1),
    // so the count of differing pixels can be 0 or 1 and nothing else.
    const Canvas reference(3, 2, 0xFF102030u);
    struct Case {
        uint32_t pixel;  // at (1, 1) of the picture
        int within;
        long differing;
        // The largest channel distance, reported even when it is within the allowance: red 12
        // against 10 with 2 allowed gives 0 differing pixels but a largest of 2.
        int largest;
    } cases[] = {
        {0xFF102030u, 0, 0, 0},
        {0xFF122030u, 2, 0, 2},   // red off by 2, allowed 2
        {0xFF122030u, 1, 1, 2},
        {0xFF10202Bu, 4, 1, 5},   // blue off by 5
        {0x00102030u, 0, 0, 0},   // alpha is no colour
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that the pixel of the case before does not stay in the
        // picture.
        Canvas picture = reference;
        picture.at(1, 1) = c.pixel;
        Canvas difference;
        const PictureDifference d = compare_pictures(picture, reference, c.within, &difference);
        EXPECT_EQ(d.differing, c.differing) << std::hex << c.pixel;
        EXPECT_EQ(d.largest, c.largest) << std::hex << c.pixel;
        EXPECT_EQ(d.met(), c.differing == 0);
        // The shift binds tighter than the mask, so this takes red from bits 16 to 23 and blue
        // from the lowest 8. The difference picture must be redder than it is blue at a pixel that
        // differs, and must not be at one that is within the allowance.
        EXPECT_EQ((difference.at(1, 1) >> 16 & 0xFF) > (difference.at(1, 1) & 0xFF), c.differing > 0);
    }
    // One column wider than the reference. With 255 allowed no colour distance can fail, so the
    // size alone must make the comparison fail.
    Canvas wider(4, 2, 0xFF102030u), difference;
    const PictureDifference d = compare_pictures(wider, reference, 255, &difference);
    EXPECT_FALSE(d.met());
    EXPECT_EQ(difference.width, 4);
    // Column 3 exists in the wider picture but not in the reference; the difference takes the
    // larger width and paints such a pixel opaque magenta.
    EXPECT_EQ(difference.at(3, 0), 0xFFFF00FFu);
}

TEST(PictureCompare, APngReadBackAsWrittenAndWhatIsNoPicture)
{
    const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "png_read";
    fs::create_directories(dir);
    Canvas c(5, 3, 0xFF000000u);
    // The last column of the last row, with three unequal channels: swapped channels or rows in
    // the wrong order would not compare equal.
    c.at(4, 2) = 0xFFABCDEFu;
    ASSERT_TRUE(write_png((dir / "c.png").string(), c));
    Canvas back;
    std::string fault;
    ASSERT_TRUE(read_png((dir / "c.png").string(), back, fault)) << fault;
    EXPECT_EQ(back.pixels, c.pixels);
    std::ofstream(dir / "text.png") << "no picture";
    EXPECT_FALSE(read_png((dir / "text.png").string(), back, fault));
    EXPECT_EQ(fault, "is not a PNG picture");
    EXPECT_FALSE(read_png((dir / "none.png").string(), back, fault));
    // A search from the end limited to position 0 is a test for a prefix. The reason follows the
    // prefix and is looked for separately below.
    EXPECT_EQ(fault.rfind("cannot be read: ", 0), 0u) << fault;
    EXPECT_NE(fault.find("no such file"), std::string::npos) << fault;
    // A device is refused, never opened (it would wait for input).
    EXPECT_FALSE(read_png("CON", back, fault));
    EXPECT_NE(fault.find("device"), std::string::npos) << fault;
    // Larger than any panel: refused from its header, before decoding.
    ASSERT_TRUE(write_png((dir / "wide.png").string(), Canvas(max_png_side + 1, 1)));
    // One side over the limit is enough, though the picture holds just 8193 pixels. Writing it
    // succeeds, so the limit belongs to reading. The message is spelled out with its number and
    // has to change if max_png_side does.
    EXPECT_FALSE(read_png((dir / "wide.png").string(), back, fault));
    EXPECT_EQ(fault, "is 8193 x 1 pixels, more than a panel can be");
}

// ------------------------------------------------------------ scenario lines

TEST(PictureStep, ReadAndRefused)
{
    const Scenario sc = parse_scenario("at 1 expect picture fallowby a.png\nat 2 expect picture panel b.png within 3\n",
                                       "r.scenario");
    ASSERT_EQ(sc.steps.size(), 2u);
    EXPECT_EQ(sc.steps[0].kind, StepKind::expect_picture);
    EXPECT_EQ(sc.steps[0].gauge_ref, "fallowby");
    EXPECT_EQ(sc.steps[0].name, "a.png");
    EXPECT_EQ(sc.steps[0].tolerance, 0);
    // The word panel in place of a gauge gives the index -2, which stands for the whole panel.
    EXPECT_EQ(sc.steps[1].gauge, -2);
    EXPECT_EQ(sc.steps[1].tolerance, 3);
    // In turn: no file name, an allowance above the largest distance two 8-bit channels can have,
    // a negative allowance, and a word other than within.
    for (const char* bad : {"at 1 expect picture fallowby\n", "at 1 expect picture fallowby a.png within 256\n",
                            "at 1 expect picture fallowby a.png within -1\n", "at 1 expect picture fallowby a.png by 2\n"}) {
        try {
            parse_scenario(bad, "r.scenario");
            // Reached when nothing was thrown. Unlike FAIL, this does not leave the test, so the
            // remaining lines are still tried.
            ADD_FAILURE() << "read: " << bad;
        } catch (const HostError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("r.scenario:1: malformed expect picture", 0), 0u) << e.what();
        }
    }
}

// ------------------------------------------------------------ end to end

struct Outcome {
    // The tests below expect 0 when everything was met or written, 1 when an expectation failed,
    // and 2 when the options or the files to write were refused.
    int status;
    std::string out, err;
};

// Each test starts from an empty folder holding a panel of two gauges. A test calls run several
// times, and what one call leaves in the folder, such as references, is there for the next.
class References : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::path(TEST_OUTPUT_DIR) / "references";
        // The tests share this one folder, so a picture left by another would turn a missing
        // reference into a found one. For the same reason two of them cannot run at the same time
        // in separate processes.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "p.ini") << "[panel]\nsize=500,300\ngauge00=fallowby!fallowby, 10, 10, 200\n"
                                         "gauge01=hasketon!hasketon, 300, 10, 60\n";
    }
    Outcome run(double airspeed, std::vector<std::string> extra, const std::string& more = "")
    {
        // The stream is a temporary, closed at the end of this statement, so the scenario is
        // completely on disk before run_cli reads it.
        std::ofstream(dir_ / "s.scenario", std::ios::trunc)
            << "at 0 set airspeed_kt = " << airspeed << "\n"
            << "at 2 expect picture fallowby speed.png\n"
               "at 2 expect picture panel whole.png within 1\n"
               "at 2 snapshot shot Airspeed\n"
            << more;
        std::vector<std::string> args = {"run", (dir_ / "p.ini").string(), (dir_ / "s.scenario").string(), "--out",
                                         (dir_ / "out").string(), "--modules", MODULE_DIR};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out, err;
        const int status = run_cli(args, out, err);
        return {status, out.str(), err.str()};
    }
    fs::path dir_;
};

TEST_F(References, WrittenThenMetThenAMismatchFailsWithItsDifference)
{
    const std::string refs = (dir_ / "refs").string();
    Outcome w = run(120, {"--write-references", refs});
    ASSERT_EQ(w.status, 0) << w.err;
    // Two picture steps and the snapshot, which is stored as a reference under its own name.
    EXPECT_NE(w.out.find("3 reference pictures written"), std::string::npos) << w.out;
    Canvas speed;
    std::string fault;
    ASSERT_TRUE(read_png(refs + "/speed.png", speed, fault)) << fault;
    EXPECT_EQ(speed.width, 200);  // the gauge alone, at its panel size
    ASSERT_TRUE(fs::exists(refs + "/whole.png"));
    ASSERT_TRUE(fs::exists(refs + "/shot.png"));

    Outcome same = run(120, {"--compare", refs});
    EXPECT_EQ(same.status, 0) << same.err;
    // With --compare the snapshot counts as an expectation too, which makes three out of two
    // expect lines.
    EXPECT_NE(same.out.find("3 of 3 expectations met"), std::string::npos) << same.out;

    Outcome other = run(150, {"--compare", refs});
    EXPECT_EQ(other.status, 1) << other.err;
    EXPECT_NE(other.err.find("s.scenario:2: expected picture of gauge00 like speed.png at 2 s,"), std::string::npos)
        << other.err;
    // A picture step's difference is named after its line in the scenario; the snapshot's below is
    // named after the snapshot.
    EXPECT_NE(other.err.find("the difference in line-2.picture.diff.png"), std::string::npos) << other.err;
    EXPECT_TRUE(fs::exists(dir_ / "out" / "line-2.picture.diff.png"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "shot.diff.png"));
    const std::string summary = read_all(dir_ / "out" / "summary.json");
    EXPECT_NE(summary.find("\"expectations_failed\":3"), std::string::npos) << summary;
    // The snapshot is framed as failed on the sheet.
    EXPECT_NE(summary.find("\"failed\":[\""), std::string::npos) << summary;
    Canvas shot;
    ASSERT_TRUE(read_png((dir_ / "out" / "shot.png").string(), shot, fault));
    // The gauges start at 10, 10, so this corner lies outside both and its colour comes from the
    // frame.
    EXPECT_EQ(shot.at(0, 0), 0xFFE01010u);
}

TEST_F(References, AMissingReferenceFailsNeverPasses)
{
    Outcome r = run(120, {});  // beside the scenario: nothing there
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the reference cannot be read"), std::string::npos) << r.err;
    // Two and not three: without --compare the snapshot is not held against a reference.
    EXPECT_NE(r.out.find("0 of 2 expectations met"), std::string::npos) << r.out;
}

TEST_F(References, TheUsersPicturesAreNotWrittenOverUnlessAsked)
{
    const fs::path refs = dir_ / "refs";
    fs::create_directories(refs);
    // The file in the way belongs to the second picture step, so the check below that speed.png is
    // absent shows that targets are examined before the first is written.
    std::ofstream(refs / "whole.png") << "mine";
    Outcome r = run(120, {"--write-references", refs.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("whole.png\" exists (--replace-references writes over it)"), std::string::npos) << r.err;
    EXPECT_EQ(read_all(refs / "whole.png"), "mine");
    EXPECT_FALSE(fs::exists(refs / "speed.png"));
    Outcome again = run(120, {"--write-references", refs.string(), "--replace-references"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(read_all(refs / "whole.png"), "mine");
    // One file two steps would write.
    fs::remove_all(refs);
    Outcome twice = run(120, {"--write-references", refs.string()}, "at 3 expect picture gauge00 speed.png\n");
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("speed.png\" is named twice"), std::string::npos) << twice.err;
    EXPECT_FALSE(fs::exists(refs / "speed.png"));
    // A device name is no picture to write.
    Outcome device = run(120, {"--write-references", refs.string()}, "at 3 expect picture gauge00 AUX\n");
    EXPECT_EQ(device.status, 2);
    EXPECT_NE(device.err.find("AUX\": "), std::string::npos) << device.err;
    // Writing excludes comparing, --within needs a comparison and a value of at most 255, and
    // --replace-references needs something to write. Each must give 2, the status of a refusal,
    // and not the 1 of a failed expectation.
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--compare", refs.string(), "--write-references", "x"},
                                                                 {"--within", "2"},
                                                                 {"--compare", refs.string(), "--within", "300"},
                                                                 {"--replace-references"}}) {
        EXPECT_EQ(run(120, bad).status, 2) << bad[0];
    }
}

}  // namespace
