// The airspeed indicator module, through its real file.
#include <cmath>
#include <cstring>
#include <limits>

#include "module_checks.h"
#include "module_harness.h"

namespace {

// Checks a loaded gauge module from three sides: the element records in its image, the two
// callbacks those records point to, and the bitmaps it carries. The fixture walks from the
// module's root through single children to reach the arcs, the readout and the needle. Callback
// tests write inputs straight into the live records, call the function pointer found there and
// then put the records back, because one module object serves the whole fixture. Bitmap tests turn
// calibration points into rays from the pivot and sample colours along them.
const char* const gauge = "fallowby";

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
// 2^63 is exact as a double and is the first value too large for a signed 64-bit integer. Just
// below it doubles lie 1024 apart, which is where the 2^63 - 1024 readout case comes from.
const double two_pow_63 = 9223372036854775808.0;

// Entries are pixel x, pixel y and value. Only the direction from the pivot matters to the
// sampling helpers: (151, 18) lies straight above (151, 151), since y grows downwards.
const TablePoint calibration[] = {
    {151, 18, 0},    {211, 59, 40},   {247, 80, 60},  {267, 121, 80}, {271, 174, 100}, {250, 224, 120},
    {198, 264, 160}, {132, 274, 200}, {79, 257, 230}, {44, 220, 260}, {26, 149, 300},  {75, 56, 330},
};
// Must agree with the x and y expected in the needle record, or the rays would start away from the
// point the needle is placed at.
const int pivot_x = 151, pivot_y = 151;

class Fallowby : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test follows pointers into a
    // module that did not load. The reset keeps one test's harness state out of the next.
    void SetUp() override
    {
        ASSERT_TRUE(module_loaded(module, gauge));
        harness::reset();
    }

    // Each element is the only child of the one above it.
    static ElementHeader* only_child(ElementHeader* parent) { return parent->next_element[0]; }
    ElementHeader* arcs() const { return only_child(module.root()); }
    // The cast holds only because the common header sits at the start of the larger record;
    // needle() steps back through that same header.
    StringElement* readout() const { return reinterpret_cast<StringElement*>(only_child(arcs())); }
    NeedleElement* needle() const { return reinterpret_cast<NeedleElement*>(only_child(&readout()->header)); }

    // Static, so edits to its records outlast a test. That is why the callback tests restore what
    // they change.
    static LoadedModule module;
};

LoadedModule Fallowby::module(gauge);

TEST_F(Fallowby, ElementChainFaceArcsReadoutNeedle)
{
    // Address of the module's own header, which the four element records must all carry as
    // gauge_header.
    const uint32_t h = arg(module.header());
    ElementHeader* face = module.root();
    ASSERT_TRUE(module.in_image(face));

    // every element but the needle has exactly one child
    ElementHeader* chain[4] = {face};
    for (int i = 1; i < 4; ++i) {
        ElementHeader** children = chain[i - 1]->next_element;
        // The list is checked before it is read, and its first entry before the next round follows
        // it, so a bad pointer ends the test instead of being dereferenced.
        ASSERT_TRUE(module.in_image(children)) << "element " << i - 1;
        chain[i] = children[0];
        ASSERT_TRUE(module.in_image(chain[i])) << "element " << i;
        EXPECT_EQ(children[1], nullptr) << "element " << i - 1 << " has a second child";
    }
    // The end of the chain is a null list pointer, not a list whose first entry is null.
    EXPECT_EQ(chain[3]->next_element, nullptr);

    // next_element is compared with the record's own value, so this call proves nothing about it;
    // the loop above has already done so.
    EXPECT_TRUE(record_words(face, 80,
                             element_words({.element_type = 0,
                                            .resource_id = 0x1000,
                                            .gauge_header = h,
                                            .next_element = arg(face->next_element),
                                            .image_flags = 0x4001})));
    EXPECT_TRUE(record_words(chain[1], 80,
                             element_words({.element_type = 0,
                                            .resource_id = 0x3000,
                                            .gauge_header = h,
                                            .next_element = arg(chain[1]->next_element),
                                            .image_flags = 0x4001})));

    const void* string = chain[2];
    // The callback's address depends on where the module is loaded, so it is read from byte 180 of
    // the record. The image check is the real test of it, and the comparison below merely reuses
    // the value.
    const uint32_t readout_cb = word_at(string, 180);
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(readout_cb)));
    EXPECT_TRUE(record_words(string, 308,
                             string_words({.header = {.resource_id = 0xFFFFFFFF,
                                                      .x = 112,
                                                      .y = 188,
                                                      .gauge_header = h,
                                                      .next_element = arg(chain[2]->next_element),
                                                      .image_flags = 0x4002},
                                           .var_ids = {61, 0, 1},
                                           .update_cb = readout_cb,
                                           .box_width = 81,
                                           .box_height = 40,
                                           .fore_color = 0xFFFFFF,
                                           .back_color = 0,
                                           .highlight_color = 0x5C5C5C,
                                           .font_name = "Courier New",
                                           .font_weight = 400,
                                           .font_charset = 1,
                                           .draw_text_flags = 0x25,
                                           .char_count = 3})));

    const void* needle = chain[3];
    const uint32_t needle_cb = word_at(needle, 88);
    const uint32_t table = word_at(needle, 112);
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(needle_cb)));
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(table)));
    // Catches both elements being wired to one function, which the two image checks alone would
    // accept.
    EXPECT_NE(needle_cb, readout_cb);
    EXPECT_TRUE(record_words(needle, 224,
                             needle_words({.header = {.resource_id = 0x2000,
                                                      .x = 151,
                                                      .y = 151,
                                                      .ofs_x = 33,
                                                      .ofs_y = 5,
                                                      .gauge_header = h,
                                                      .image_flags = 0x4003},
                                           .var_id = 61,
                                           .update_cb = needle_cb,
                                           .nonlinearity_table = table,
                                           .table_size = 12,
                                           .max_degrees_per_tick = 6})));
}

// The face and arc tests sample along the same array, so this test ties their directions to the
// table the module really uses.
TEST_F(Fallowby, TwelvePointCalibration)
{
    const void* table = needle()->nonlinearity_table;
    ASSERT_TRUE(module.in_image(table));
    EXPECT_TRUE(calibration_table(table, calibration));
}

// The callback is called directly on the needle's own variable. Values from 0 to 330 come back
// unchanged, those outside stop at the nearer end, and NaN gives 0. The nextafter case is the
// smallest double above 330, so even that must be held.
TEST_F(Fallowby, NeedleCallbackHoldsTheDialRangeAndLeavesTheVariable)
{
    NeedleElement* n = needle();
    const VarCallback callback = n->update_cb;
    struct Case {
        double in;
        double shown;
    } cases[] = {
        {0.0, 0.0},
        {5.9, 5.9},
        {120.0, 120.0},
        {329.75, 329.75},
        {330.0, 330.0},
        {std::nextafter(330.0, 400.0), 330.0},
        {345.9, 330.0},
        {400.0, 330.0},
        {1000.0, 330.0},
        {1e300, 330.0},
        {inf, 330.0},
        {-0.5, 0.0},
        {-7.5, 0.0},
        {-12.0, 0.0},
        {-100.0, 0.0},
        {-1e300, 0.0},
        {-inf, 0.0},
        {nan, 0.0},
    };
    for (const Case& c : cases) {
        ModuleVar& var = n->source_var;
        var.var_value = c.in;
        // An arbitrary marker, so a write to var_old by the callback shows up.
        var.var_old = 77.0;
        const double shown = callback(&var);
        EXPECT_EQ(shown, c.shown) << c.in;
        // -0.0 == 0.0 is true, so the comparison above would let a negative zero pass; -0.5 has to
        // give plain 0.0.
        EXPECT_FALSE(std::signbit(shown)) << c.in;
        // Compared byte by byte because NaN is unequal to itself and == would fail on the last
        // case.
        EXPECT_EQ(std::memcmp(&var.var_value, &c.in, sizeof c.in), 0) << c.in << ": var_value was written";
        EXPECT_EQ(var.var_old, 77.0) << c.in;
    }
    // Without this the shared record would keep NaN and 77.0 for whichever test runs next.
    n->source_var = {61, nullptr, 0, 0.0, 0.0};
}

TEST_F(Fallowby, ReadoutPrintsThreeDigitsOfTheTruncatedValueWithinTheBuffer)
{
    StringElement* r = readout();
    const StringCallback callback = r->update_cb;
    struct Case {
        double in;
        const char* text;
    } cases[] = {
        {0.0, "000"},
        {5.9, "005"},
        {120.0, "120"},
        {330.0, "330"},
        {345.9, "345"},
        {400.0, "400"},
        {999.99, "999"},
        {-0.5, "000"},
        {-0.0, "000"},
        {-7.5, "-07"},
        {-12.0, "-12"},
        {-99.9, "-99"},
        // more than three characters: cut to what the box holds
        {1000.0, "100"},
        {-100.0, "-10"},
        {2147483647.0, "214"},
        // the low 32 bits of the 64-bit truncation
        {2147483648.0, "-21"},       // 2^31: -2147483648
        {4294967296.0 + 42.0, "042"},  // 2^32 + 42
        {1099511627776.0 + 7.5, "007"},  // 2^40 + 7.5
        {std::nextafter(two_pow_63, 0.0), "-10"},    // 2^63 - 1024: low word -1024
        {-two_pow_63, "000"},                        // low word 0
        {std::nextafter(-two_pow_63, 0.0), "102"},   // -2^63 + 1024: low word 1024
        // beyond the 64-bit range, or not a number: 0
        {two_pow_63, "000"},
        {std::nextafter(-two_pow_63, -inf), "000"},
        {1e300, "000"},
        {-1e300, "000"},
        {inf, "000"},
        {-inf, "000"},
        {nan, "000"},
    };
    for (const Case& c : cases) {
        // A fresh buffer for each case. The fill covers four bytes, the terminator's place
        // included, so a zero there has to come from the callback.
        GuardedText text(3);
        std::memset(text.data(), 'x', 4);  // a callback that writes nothing must not pass
        // The callback receives only the number, so its output buffer has to be set on the element
        // before the call.
        r->text_buffer = text.data();
        const double returned = callback(c.in);
        EXPECT_EQ(text.text(), c.text) << c.in;
        EXPECT_TRUE(text.terminated()) << c.in;
        EXPECT_TRUE(text.guard_intact()) << c.in << ": wrote past char_count + 1";
        // A byte comparison lets NaN match itself and tells -0.0 from 0.0.
        EXPECT_EQ(std::memcmp(&returned, &c.in, sizeof returned), 0) << c.in << ": argument not returned as it came";
    }
    // The buffers were local to the loop, so the shared record must not keep a pointer to the last
    // one.
    r->text_buffer = nullptr;
}

// Sample points on the ray from the pivot toward a background pixel.
struct Sample {
    int x, y;
};
// Scales the unit vector towards the target by the radius, starting at the centre of the pivot
// pixel. For (151, 18) at radius 137 the y is floor(151.5 - 137) = 14, giving pixel (151, 14). The
// target must differ from the pivot, or the length is zero.
Sample along(int toward_x, int toward_y, double radius)
{
    const double dx = toward_x - pivot_x, dy = toward_y - pivot_y;
    const double length = std::hypot(dx, dy);
    return {static_cast<int>(std::floor(pivot_x + 0.5 + dx / length * radius)),
            static_cast<int>(std::floor(pivot_y + 0.5 + dy / length * radius))};
}
// Exact comparison works because the values are whole numbers. At 100 knots and radius 128 the
// result is pixel (277, 175). An unknown value fails the test but still returns a pixel inside the
// image.
Sample at_knots(double knots, double radius)
{
    for (const TablePoint& p : calibration) {
        if (p.value == knots) {
            return along(p.x, p.y, radius);
        }
    }
    ADD_FAILURE() << knots << " is not a calibration value";
    return {pivot_x, pivot_y};
}

int brightness(RGBQUAD c)
{
    return (c.rgbRed + c.rgbGreen + c.rgbBlue) / 3;
}

TEST_F(Fallowby, FaceIsOpaqueOnTheDialAndBlackInTheCorners)
{
    const BitmapResource face = bitmap_resource(module.handle(), 0x1000);
    ASSERT_EQ(face.indices.size(), 302u * 302u);
    for (auto [x, y] : {std::pair{0, 0}, {301, 0}, {0, 301}, {301, 301}}) {
        EXPECT_TRUE(face.black_at(x, y)) << x << "," << y;
    }
    // no see-through hole anywhere on the dial: a root has nothing beneath it
    int holes = 0;
    for (int y = 0; y < 302; ++y) {
        for (int x = 0; x < 302; ++x) {
            // Distance is measured from the pixel's centre, and a radius of 140 stays clear of the
            // image edge. Counting first gives one failure with a total rather than one per pixel.
            if (std::hypot(x + 0.5 - pivot_x, y + 0.5 - pivot_y) < 140.0 && face.black_at(x, y)) {
                ++holes;
            }
        }
    }
    EXPECT_EQ(holes, 0);
}

TEST_F(Fallowby, FaceTicksLieOnTheCalibrationDirections)
{
    const BitmapResource face = bitmap_resource(module.handle(), 0x1000);
    ASSERT_EQ(face.indices.size(), 302u * 302u);
    // every calibration value above 0 carries a major tick; the ring holds them at radius 132..141
    for (const TablePoint& p : calibration) {
        // 137 falls near the middle of the tick ring, so rounding to a pixel does not leave it.
        const Sample on = along(p.x, p.y, 137.0);
        if (p.value == 0.0) {
            EXPECT_LT(brightness(face.colour_at(on.x, on.y)), 110) << "0 knots lies in the unmarked sector";
            continue;
        }
        EXPECT_GT(brightness(face.colour_at(on.x, on.y)), 200) << p.value << " knots at " << on.x << "," << on.y;
    }
    // the readout window covers the KNOTS legend; AIR SPEED sits above the centre
    auto bright_pixels = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += brightness(face.colour_at(x, y)) > 200;
            }
        }
        return n;
    };
    // The rectangle is the readout's box: 112 + 81 = 193 and 188 + 40 = 228, with the far edges
    // excluded.
    EXPECT_GT(bright_pixels(112, 188, 193, 228), 30) << "KNOTS";
    EXPECT_GT(bright_pixels(91, 80, 212, 140), 60) << "AIR SPEED";
}

TEST_F(Fallowby, RangeArcOverlayIsBlackExceptTheFourMarks)
{
    const BitmapResource arcs = bitmap_resource(module.handle(), 0x3000);
    ASSERT_EQ(arcs.indices.size(), 302u * 302u);
    enum Colour { black, white, green, yellow, red, other };
    // Black needs all three channels at exactly zero, while the other colours allow for shading. A
    // tone between the bands becomes other and matches no expected case.
    auto colour = [&](Sample s) {
        const RGBQUAD c = arcs.colour_at(s.x, s.y);
        const int r = c.rgbRed, g = c.rgbGreen, b = c.rgbBlue;
        if (r == 0 && g == 0 && b == 0) return black;
        if (r > 200 && g > 200 && b > 200) return white;
        if (g > 120 && r < 100 && b < 100) return green;
        if (r > 180 && g > 150 && b < 100) return yellow;
        if (r > 180 && g < 80 && b < 80) return red;
        return other;
    };
    // Several radii on one ray show where a band starts and stops. At 100 knots, 110 is black, 119
    // green, 128 white and 140 black again.
    struct Case {
        double knots;
        double radius;
        Colour expected;
    } cases[] = {
        {0, 127, black},    {40, 128, black},   {60, 120, black},   {100, 128, white},   {120, 129, white},
        {100, 119, green},  {200, 120, green},  {230, 119, green},  {160, 128, black},   {260, 121, yellow},
        {300, 132, red},    {300, 118, red},    {330, 121, black},  {100, 110, black},   {100, 140, black},
        {200, 133, black},  {260, 110, black},  {300, 140, black},
    };
    for (const Case& c : cases) {
        const Sample s = at_knots(c.knots, c.radius);
        EXPECT_EQ(colour(s), c.expected) << c.knots << " knots, radius " << c.radius;
    }
    for (auto [x, y] : {std::pair{0, 0}, {301, 0}, {0, 301}, {301, 301}, {151, 151}, {151, 220}}) {
        EXPECT_TRUE(arcs.black_at(x, y)) << x << "," << y;
    }
}

TEST_F(Fallowby, NeedlePointsRightWithATwoLobedTailAroundThePivot)
{
    const BitmapResource n = bitmap_resource(module.handle(), 0x2000);
    ASSERT_EQ(n.indices.size(), 166u * 11u);
    EXPECT_FALSE(n.black_at(165, 5)) << "the tip ends at the right edge of the middle row";
    for (auto [x, y] : {std::pair{0, 0}, {0, 10}, {165, 0}, {165, 10}, {165, 3}, {165, 7}, {0, 5}}) {
        EXPECT_TRUE(n.black_at(x, y)) << x << "," << y;
    }
    // the pivot sits in the dark-grey second lobe
    EXPECT_FALSE(n.black_at(33, 5));
    EXPECT_LT(brightness(n.colour_at(33, 5)), 140);
    EXPECT_FALSE(n.black_at(15, 5));
    EXPECT_LT(brightness(n.colour_at(15, 5)), 140);
    EXPECT_GT(brightness(n.colour_at(100, 5)), 200) << "the pointer is white";
    // Counts the drawn pixels in one of the 166 columns, giving the needle's thickness there from
    // 0 to 11.
    auto height = [&](int x) {
        int rows = 0;
        for (int y = 0; y < 11; ++y) {
            rows += !n.black_at(x, y);
        }
        return rows;
    };
    // two lobes: the tail narrows between them and again before the pointer
    EXPECT_GT(height(15), height(24));
    EXPECT_GT(height(33), height(24));
    EXPECT_GT(height(33), height(15));
    EXPECT_GT(height(24), 0) << "the lobes are joined";
    EXPECT_GT(height(33), height(60));
}

}  // namespace
