// The fuel flow module, through its real file.
#include <cmath>
#include <limits>

#include "module_checks.h"
#include "module_harness.h"

namespace {

// Checks a fuel flow gauge module: its element records, the needle's calibration table, the
// callback that caps the value, and the bitmaps that let the background show through. One loaded
// module serves the whole fixture, so a change made to its records outlives a test and has to be
// undone there. The element test reads addresses from the records and reuses them as expected
// values, after checks that they lie in the image.
const char* const gauge = "corvane";

class Corvane : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies can use the
        // module without checking it again.
        ASSERT_TRUE(module_loaded(module, gauge));
        // Resets the harness but not the module, whose records keep what an earlier test wrote.
        harness::reset();
    }

    ElementHeader* child(int i) const { return module.root()->next_element[i]; }

    static LoadedModule module;
};

// Constructed during static initialization, before the tests run. A load failure can therefore not
// be asserted here and is left to SetUp.
LoadedModule Corvane::module(gauge);

TEST_F(Corvane, ElementTree)
{
    const GaugeHeader* header = module.header();
    ElementHeader* root = module.root();
    const uint32_t h = arg(header);
    ASSERT_TRUE(module.in_image(root));
    // child() reads through this pointer unchecked, so it is tested before the first use.
    ASSERT_NE(root->next_element, nullptr);
    ASSERT_TRUE(module.in_image(root->next_element));
    ElementHeader* face = child(0);
    ElementHeader* needle = child(1);
    EXPECT_EQ(child(2), nullptr);
    const uint32_t failures = word_at(root, 44);

    // root: static image 0x1000, flags 0x1, the shared failure list, two children
    EXPECT_TRUE(record_words(root, 80,
                             element_words({.resource_id = 0x1000,
                                            .gauge_header = h,
                                            .next_element = arg(root->next_element),
                                            .failure_systems = failures,
                                            .image_flags = 0x1})));

    // dial face: one-image icon 0x3000, flags 0x5, no variable, no callback
    EXPECT_TRUE(record_words(face, 132,
                             icon_words({.header = {.resource_id = 0x3000, .gauge_header = h, .image_flags = 0x5},
                                         .switch_count = 1})));

    // needle: pivot (127,127), ofs (0,5), token 0x8A, the callback, 5 points, 6 degrees per tick
    const uint32_t callback = word_at(needle, 88);
    const uint32_t table = word_at(needle, 112);
    // The expected record below takes the callback and table addresses from the needle itself, so
    // it cannot tell a bad one. This covers the callback; the table is checked in
    // CalibrationTable.
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(callback)));
    EXPECT_TRUE(record_words(needle, 224,
                             needle_words({.header = {.resource_id = 0x2000,
                                                      .x = 127,
                                                      .y = 127,
                                                      .ofs_y = 5,
                                                      .gauge_header = h,
                                                      .failure_systems = failures,
                                                      .image_flags = 0x7},
                                           .var_id = 0x8A,
                                           .update_cb = callback,
                                           .aux_x = 191,
                                           .aux_y = 16,
                                           .nonlinearity_table = table,
                                           .table_size = 5,
                                           .max_degrees_per_tick = 6})));

    // one failure list for root and needle: {1, 1}, then the zero record
    ASSERT_TRUE(module.in_image(reinterpret_cast<void*>(failures)));
    EXPECT_TRUE(failure_list(reinterpret_cast<void*>(failures), {{1, 1}}));
}

TEST_F(Corvane, CalibrationTable)
{
    const void* table = reinterpret_cast<void*>(word_at(child(1), 112));
    ASSERT_TRUE(module.in_image(table));
    // The third number is the flow value and rises from 0 to 1800. The five rows match the
    // table_size expected in the needle record.
    const TablePoint expected[] = {{40, 185, 0}, {25, 147, 200}, {38, 71, 300}, {159, 26, 450}, {213, 184, 1800}};
    EXPECT_TRUE(calibration_table(table, expected));
}

TEST_F(Corvane, FuelFlowCallbackCapsAt1810)
{
    auto* needle = reinterpret_cast<NeedleElement*>(child(1));
    VarCallback callback = needle->update_cb;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // shown is what the callback returns and stored is what it leaves in var_value; the cap
    // applies to both. The next double above 1810 must already be cut back. There is no lower
    // limit, so -5 and -inf pass through.
    struct Case {
        double in;
        double shown;
        double stored;
    } cases[] = {
        {1810.0, 1810.0, 1810.0},
        {std::nextafter(1810.0, 2000.0), 1810.0, 1810.0},
        {1810.5, 1810.0, 1810.0},
        {1e300, 1810.0, 1810.0},
        {inf, 1810.0, 1810.0},
        {1805.25, 1805.25, 1805.25},
        {1800.0, 1800.0, 1800.0},
        {450.75, 450.75, 450.75},
        {0.0, 0.0, 0.0},
        {-5.0, -5.0, -5.0},
        {-inf, -inf, -inf},
    };
    for (const Case& c : cases) {
        ModuleVar& var = needle->source_var;
        var.var_value = c.in;
        // A marker value that must survive the call, which shows that the callback leaves var_old
        // alone.
        var.var_old = 77.0;
        EXPECT_EQ(callback(&var), c.shown) << c.in;
        EXPECT_EQ(var.var_value, c.stored) << c.in;
        EXPECT_EQ(var.var_old, 77.0) << c.in;
    }
    // Kept out of the table because NaN is unequal to itself, so EXPECT_EQ would fail even on the
    // right result.
    needle->source_var.var_value = nan;
    EXPECT_TRUE(std::isnan(callback(&needle->source_var)));
    EXPECT_TRUE(std::isnan(needle->source_var.var_value));
    // Puts the record back to its token and zeros. ElementTree compares the whole needle record
    // and may run after this test.
    needle->source_var = {0x8A, nullptr, 0, 0.0, 0.0};
}

TEST_F(Corvane, NeedleBitmapIsBlackAtItsTailAndPointsAlongTheMiddleRow)
{
    const BitmapResource needle = bitmap_resource(module.handle(), 0x2000);
    ASSERT_EQ(needle.indices.size(), 90u * 11u);
    for (int y = 0; y < 11; ++y) {
        // The middle row is black through column 30, the others are checked through 27. Columns 28
        // to 30 of those rows are not judged.
        const int black_to = y == 5 ? 30 : 27;
        for (int x = 0; x <= black_to; ++x) {
            EXPECT_TRUE(needle.black_at(x, y)) << x << "," << y;
        }
    }
    EXPECT_FALSE(needle.black_at(89, 5)) << "the tip ends in the last column of the middle row";
    EXPECT_TRUE(needle.black_at(89, 0));
    EXPECT_TRUE(needle.black_at(89, 10));
    EXPECT_FALSE(needle.black_at(31, 5)) << "the visible pointer starts just outside the hub";
}

TEST_F(Corvane, FaceLetsTheHubStemAndCornersShowThrough)
{
    const BitmapResource face = bitmap_resource(module.handle(), 0x3000);
    const BitmapResource background = bitmap_resource(module.handle(), 0x1000);
    ASSERT_EQ(face.indices.size(), 255u * 255u);
    // Black is see-through here. The picture is 255 pixels wide, so 127,127 is its centre and also
    // the needle's pivot.
    for (auto [x, y] : {std::pair{0, 0}, {254, 0}, {0, 254}, {254, 254}, {127, 127}, {127, 110}, {127, 145},
                        {127, 200}}) {
        EXPECT_TRUE(face.black_at(x, y)) << x << "," << y;
    }
    // the hub and the stem are grey on the background, not black
    for (auto [x, y] : {std::pair{127, 127}, {127, 200}}) {
        // A black pixel in the face reveals the background at the same place, so the background
        // needs something visible there.
        EXPECT_FALSE(background.black_at(x, y)) << x << "," << y;
    }
}

}  // namespace
