// Arranging gauges by hand: the layout model (drags, snapping, undo,
// overlaps) and the places written back into a panel file with every
// other byte kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/input_file.h"
#include "base/error.h"
#include "base/text_lines.h"
#include "panel/panel.h"
#include "panel/panel_file_edit.h"
#include "panel/panel_painter.h"
#include "view/arrange.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path)
{
    return read_input_file(path.string(), "file", size_t(64) << 20);
}

// ------------------------------------------------------------ the file

const char* edited_panel =
    "; a designer's panel\r\n"
    "[panel]\r\n"
    "size=600,400   ; pixels\r\n"
    "Gauge00 = corvane!Tolvar Zemk Fuel Flow 1 ,  0 ,0, 255 ; left\r\n"
    "# between\r\n"
    "gauge01=hasketon!hasketon, 300, 10,natural\r\n"
    "gauge02=dunholt!Tolvar Zemk Oil Pressure Gauge.1, 400, 200\r\n";

struct EditCase {
    const char* name;
    std::vector<GaugePlace> places;
    std::vector<std::pair<const char*, const char*>> replaced;  // old line, new line
};

class PanelFileEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(PanelFileEdit, OnlyTheFieldsThatMovedChange)
{
    const EditCase& c = GetParam();
    std::string expected = edited_panel;
    for (const auto& [from, to] : c.replaced) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, std::string(from).size(), to);
    }
    EXPECT_EQ(with_gauge_places(edited_panel, "p.ini", c.places), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanelFileEdit,
    ::testing::Values(
        EditCase{"NothingMoved", {{"gauge00", 0, 0, 255}, {"gauge01", 300, 10, 0}}, {}},
        EditCase{"PositionKeepsSpacingAndComment",
                 {{"gauge00", 12, 34, 255}},
                 {{"Fuel Flow 1 ,  0 ,0, 255 ; left", "Fuel Flow 1 ,  12 ,34, 255 ; left"}}},
        EditCase{"WidthReplacesNatural",
                 {{"gauge01", 300, 10, 80}},
                 {{"hasketon, 300, 10,natural\r", "hasketon, 300, 10,80\r"}}},
        EditCase{"WidthAddedWhereThereWasNone",
                 {{"gauge02", 401, 200, 150}},
                 {{"Gauge.1, 400, 200\r", "Gauge.1, 401, 200, 150\r"}}},
        EditCase{"KeyInAnyCase",
                 {{"GAUGE00", 0, 1, 200}},
                 {{",  0 ,0, 255 ;", ",  0 ,1, 200 ;"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelFileEditFaults, AKeyTheFileLacksOrAFileThatDoesNotParse)
{
    EXPECT_THROW(with_gauge_places(edited_panel, "p.ini", {{"gauge07", 1, 1, 0}}), HostError);
    EXPECT_THROW(with_gauge_places("[panel]\nsize=10\n", "p.ini", {{"gauge00", 1, 1, 0}}), HostError);
    // A place the file could not be read back with.
    EXPECT_THROW(with_gauge_places(edited_panel, "p.ini", {{"gauge00", 2000000, 1, 0}}), HostError);
}

TEST(PanelFileEditFaults, TheFileIsReplacedWholeOrLeftAsItWas)
{
    const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "arrange_save";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "panel.ini").string();
    std::ofstream(path, std::ios::binary) << edited_panel;
    save_gauge_places(path, {{"gauge02", 390, 190, 0}});
    std::string expected = edited_panel;
    expected.replace(expected.find("400, 200"), 8, "390, 190");
    EXPECT_EQ(read_all(path), expected);
    // A file broken meanwhile is refused and kept.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "[panel]\nsize=oops\n";
    EXPECT_THROW(save_gauge_places(path, {{"gauge02", 1, 1, 0}}), HostError);
    EXPECT_EQ(read_all(path), "[panel]\nsize=oops\n");
    // Nothing beside it: no partial file left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// ------------------------------------------------------------ the model

// Two 100 x 50 gauges (bitmaps 200 x 100) on a 600 x 400 panel.
Arrangement two_gauges()
{
    return Arrangement(600, 400, {{"gauge00", 10, 10, 100, 50, 200, 100}, {"gauge01", 300, 200, 100, 50, 200, 100}});
}

TEST(Arrange, ADragMovesTheGaugeAndSnapsToTheOthersEdgesAndCentres)
{
    struct Case {
        int to_x, to_y;          // where the pointer goes from (50, 30)
        int x, y;                // where gauge00 lands
    } cases[] = {
        {100, 100, 60, 80},      // free: moved as the pointer
        {336, 100, 300, 80},     // left edge 4 short of gauge01's: snapped to it
        {333, 100, 293, 80},     // 7 short: out of reach
        {287, 100, 250, 80},     // centre 3 short of the panel's centre
        {40, 30, 0, 10},         // left edge on the panel's edge
        {150, 221, 110, 200},    // top edge to gauge01's top, x free
        {545, 30, 500, 10},      // right edge to the panel's right edge
    };
    for (const Case& c : cases) {
        Arrangement a = two_gauges();
        ASSERT_TRUE(a.press(50, 30));
        a.drag(c.to_x, c.to_y);
        a.release();
        EXPECT_EQ(a.gauges()[0].x, c.x) << c.to_x << "," << c.to_y;
        EXPECT_EQ(a.gauges()[0].y, c.y) << c.to_x << "," << c.to_y;
        EXPECT_EQ(a.gauges()[0].width, 100);
    }
}

TEST(Arrange, TheCornerResizesWithTheAspectKeptAndSnaps)
{
    Arrangement a = two_gauges();
    ASSERT_TRUE(a.on_corner(108, 58));
    ASSERT_FALSE(a.on_corner(60, 30));
    ASSERT_TRUE(a.press(108, 58));
    a.drag(158, 58);  // right edge to 160: free
    EXPECT_EQ(a.gauges()[0].width, 150);
    EXPECT_EQ(a.gauges()[0].height, 75);
    EXPECT_EQ(a.gauges()[0].x, 10);
    a.drag(393, 58);  // right edge 5 short of gauge01's; the bottom 3 past its top, 6 in width
    EXPECT_EQ(a.gauges()[0].x + a.gauges()[0].width, 400);
    EXPECT_EQ(a.gauges()[0].height, 195);
    ASSERT_EQ(a.snapped_x().size(), 1u);
    EXPECT_EQ(a.snapped_x()[0], 400);
    a.drag(-500, 58);  // never smaller than the least width
    EXPECT_EQ(a.gauges()[0].width, Arrangement::min_width);
    a.release();
    EXPECT_NE(a.describe(0).find("scale 0.040"), std::string::npos) << a.describe(0);
}

TEST(Arrange, NudgeUndoAndWhatMoved)
{
    Arrangement a = two_gauges();
    EXPECT_FALSE(a.nudge(1, 0));  // nothing selected
    EXPECT_FALSE(a.press(200, 200));
    ASSERT_TRUE(a.press(350, 220));
    a.release();  // a press without a move changes nothing
    EXPECT_FALSE(a.undo());
    EXPECT_TRUE(a.nudge(-1, 0));
    EXPECT_TRUE(a.nudge(0, 1));
    EXPECT_EQ(a.gauges()[1].x, 299);
    EXPECT_EQ(a.gauges()[1].y, 201);
    EXPECT_EQ(a.moved(), std::vector<int>{1});
    a.saved();
    EXPECT_FALSE(a.changed());
    EXPECT_TRUE(a.undo());
    EXPECT_EQ(a.gauges()[1].y, 200);
    EXPECT_TRUE(a.changed());
    EXPECT_TRUE(a.undo());
    EXPECT_EQ(a.gauges()[1].x, 300);
    EXPECT_FALSE(a.undo());
}

TEST(Arrange, OverlapsAndGaugesPastTheEdgeAreReportedAndStopASave)
{
    Arrangement a = two_gauges();
    EXPECT_EQ(a.fault(), "");
    ASSERT_TRUE(a.press(50, 30));
    a.drag(290, 220);  // gauge00 to 250,200: over gauge01
    EXPECT_EQ(a.overlaps(), (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(a.fault(), "gauge00 overlaps gauge01");
    a.drag(0, 30);  // to -40,10
    EXPECT_TRUE(a.overlaps().empty());
    EXPECT_TRUE(a.off_panel(0));
    EXPECT_FALSE(a.off_panel(1));
    EXPECT_EQ(a.fault(), "gauge00 lies past the panel's edge");
    // Edge to edge is no overlap.
    a.drag(240, 170);
    a.release();
    EXPECT_EQ(a.gauges()[0].x + a.gauges()[0].width, 300);
    EXPECT_EQ(a.fault(), "");
}

// ------------------------------------------------------------ the live panel

TEST(Arrange, AMovedGaugeIsDrawnAndClickedAtItsNewPlace)
{
    const std::string text = "[panel]\nsize=400,300\nbackground_color=1,2,3\n"
                             "gauge00=hasketon!hasketon, 0, 0, 37\n";
    Panel panel(parse_panel(text, "test.ini"), MODULE_DIR);
    PanelPainter painter;
    ASSERT_TRUE(panel.frame());
    ASSERT_TRUE(painter.paint(panel));
    const PixelSize bitmap = panel.gauges()[0].background;
    const int w = 2 * bitmap.cx, h = 2 * bitmap.cy;
    panel.move_gauge(0, 200, 100, w);
    EXPECT_EQ(panel.gauges()[0].height, h);
    EXPECT_DOUBLE_EQ(panel.gauges()[0].scale, 2.0);
    painter.invalidate();
    ASSERT_TRUE(panel.frame());
    const Canvas* c = painter.paint(panel);
    ASSERT_TRUE(c);
    long drawn = 0, outside = 0;
    for (int y = 0; y < c->height; ++y) {
        for (int x = 0; x < c->width; ++x) {
            const bool in = x >= 200 && x < 200 + w && y >= 100 && y < 100 + h;
            (in ? drawn : outside) += c->at(x, y) != 0xFF010203u;
        }
    }
    EXPECT_GT(drawn, w * h / 2);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(panel.gauge_at(10, 10), -1);
    EXPECT_EQ(panel.gauge_at(200 + w - 1, 100 + h - 1), 0);
    // Half past the edge: drawn clipped.
    panel.move_gauge(0, 400 - w / 2, 300 - h / 2, 0);
    painter.invalidate();
    ASSERT_TRUE(panel.frame());
    ASSERT_TRUE(painter.paint(panel));
}

}  // namespace
