// The oil pressure and temperature module, through its real file.
#include <cmath>
#include <cstring>
#include <limits>

#include "module_checks.h"
#include "module_harness.h"

namespace {

const char* const gauge = "dunholt";

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// x and y are face pixels and value is the reading shown there. on_scale divides by the difference
// of neighbouring values, so values must keep rising. The entry for 9500 is at (127,18), straight
// above the pivot (127,109) at a distance of 91.
const TablePoint pressure_table[] = {
    {33, 70, 0}, {71, 31, 4096}, {127, 18, 9500}, {182, 33, 13500}, {218, 70, 16384}};
// These points run left to right below the pivot (127,148), so the angle falls as the value rises,
// the reverse of the pressure scale. Their distances from the pivot vary, and on_scale uses only
// their directions.
const TablePoint temperature_table[] = {
    {32, 179, 0},     {39, 183, 790},   {44, 189, 1580},   {47, 193, 2370},   {57, 209, 4147},  {80, 219, 5924},
    {98, 230, 7110},  {152, 231, 9480}, {190, 214, 11850}, {208, 196, 14220}, {219, 180, 16384},
};

// One loaded module serves all the tests here, and a value written into it stays there for the
// next test. The tests that drive the needle callbacks therefore put the variable records back
// before they end.
class Dunholt : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the bodies can follow
        // module.root() without checking the load again.
        ASSERT_TRUE(module_loaded(module, gauge));
        harness::reset();
    }

    // The root's list holds the face at 0, pressure at 1 and temperature at 2. Index 3 is valid
    // too and reads the null that ends the list.
    ElementHeader* child(int i) const { return module.root()->next_element[i]; }
    // The cast depends on the order of the child list, which the first test checks through the
    // records themselves.
    NeedleElement* pressure() const { return reinterpret_cast<NeedleElement*>(child(1)); }
    NeedleElement* temperature() const { return reinterpret_cast<NeedleElement*>(child(2)); }

    static LoadedModule module;
};

LoadedModule Dunholt::module(gauge);

TEST_F(Dunholt, ElementTreeFaceThenPressureThenTemperature)
{
    // Addresses inside the module are known only once it is loaded, so the expected records are
    // built from addresses read here rather than from constants.
    const uint32_t h = arg(module.header());
    ElementHeader* root = module.root();
    // These checks are fatal because the lines after them read through the same pointers.
    ASSERT_TRUE(module.in_image(root));
    ASSERT_TRUE(module.in_image(root->next_element));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(module.in_image(child(i))) << "child " << i;
    }
    EXPECT_EQ(child(3), nullptr);
    // Taken from the root and then expected in both needles, this word shows that the three
    // records point at one failure list. The list's contents are checked last.
    const uint32_t failures = word_at(root, 44);

    EXPECT_TRUE(record_words(root, 80,
                             element_words({.resource_id = 0x1000,
                                            .gauge_header = h,
                                            .next_element = arg(root->next_element),
                                            .failure_systems = failures,
                                            .image_flags = 0x1})));
    EXPECT_TRUE(record_words(child(0), 132,
                             icon_words({.header = {.resource_id = 0x3000, .gauge_header = h, .image_flags = 0x5},
                                         .switch_count = 1})));

    // both needles share the callback, the bitmap and the failure list; pivots, tokens, aux points and tables differ
    const uint32_t callback = word_at(pressure(), 88);
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(callback)));
    // Each table address is read from its own needle, so the comparison below cannot vouch for it.
    // The image check here and the table test do that.
    const uint32_t table_p = word_at(pressure(), 112);
    const uint32_t table_t = word_at(temperature(), 112);
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(table_p)));
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(table_t)));
    // The position (127,109) and the table size 5 are the same numbers on_pressure uses, so they
    // must change together. The offset of 5 is the middle of the needle bitmap's rows 0 to 10.
    EXPECT_TRUE(record_words(pressure(), 224,
                             needle_words({.header = {.resource_id = 0x2000,
                                                      .x = 127,
                                                      .y = 109,
                                                      .ofs_y = 5,
                                                      .gauge_header = h,
                                                      .failure_systems = failures,
                                                      .image_flags = 0x7},
                                           .var_id = 0x94,
                                           .update_cb = callback,
                                           .aux_x = 191,
                                           .aux_y = 16,
                                           .nonlinearity_table = table_p,
                                           .table_size = 5,
                                           .max_degrees_per_tick = 6})));
    EXPECT_TRUE(record_words(temperature(), 224,
                             needle_words({.header = {.resource_id = 0x2000,
                                                      .x = 127,
                                                      .y = 148,
                                                      .ofs_y = 5,
                                                      .gauge_header = h,
                                                      .failure_systems = failures,
                                                      .image_flags = 0x7},
                                           .var_id = 0x93,
                                           .update_cb = callback,
                                           .aux_x = 202,
                                           .aux_y = 228,
                                           .nonlinearity_table = table_t,
                                           .table_size = 11,
                                           .max_degrees_per_tick = 6})));

    ASSERT_TRUE(module.in_image(reinterpret_cast<void*>(failures)));
    EXPECT_TRUE(failure_list(reinterpret_cast<void*>(failures), {{1, 1}}));
}

TEST_F(Dunholt, PressureAndTemperatureTables)
{
    ASSERT_TRUE(module.in_image(pressure()->nonlinearity_table));
    ASSERT_TRUE(module.in_image(temperature()->nonlinearity_table));
    EXPECT_TRUE(calibration_table(pressure()->nonlinearity_table, pressure_table)) << "table P";
    EXPECT_TRUE(calibration_table(temperature()->nonlinearity_table, temperature_table)) << "table T";
}

TEST_F(Dunholt, OilCallbackBoundsWritesBackAndReturnsTheWholePart)
{
    // The callback is given `in`, must return `shown` and must leave `stored` in the variable.
    // Bounding to 0..16383 is written back, but dropping the fraction is not: 9500.7 returns 9500
    // and stays 9500.7, while 16383.25 becomes 16383 in both places. NaN counts as 0.
    struct Case {
        double in;
        double shown;
        double stored;
    } cases[] = {
        {16383.0, 16383.0, 16383.0},
        {std::nextafter(16383.0, inf), 16383.0, 16383.0},
        {16383.25, 16383.0, 16383.0},
        {16384.0, 16383.0, 16383.0},
        {1e300, 16383.0, 16383.0},
        {inf, 16383.0, 16383.0},
        {16382.99, 16382.0, 16382.99},
        {9500.7, 9500.0, 9500.7},
        {4096.0, 4096.0, 4096.0},
        {5.9, 5.0, 5.9},
        {0.5, 0.0, 0.5},
        {0.0, 0.0, 0.0},
        {-0.5, 0.0, 0.0},
        {-1e-320, 0.0, 0.0},
        {-12.0, 0.0, 0.0},
        {-inf, 0.0, 0.0},
        {nan, 0.0, 0.0},
    };
    for (NeedleElement* needle : {pressure(), temperature()}) {
        // Kept from the start because the restore after the loop rewrites the whole record, token
        // included.
        const uint32_t token = needle->source_var.var_id;
        for (const Case& c : cases) {
            ModuleVar& var = needle->source_var;
            var.var_value = c.in;
            // 77.0 is a marker that no case produces, so a callback that touched var_old would
            // show up below.
            var.var_old = 77.0;
            const double shown = needle->update_cb(&var);
            EXPECT_EQ(shown, c.shown) << "token " << token << ": " << c.in;
            // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign is checked on its own. Truncating
            // -0.5 without bounding it first would give -0.0.
            EXPECT_FALSE(std::signbit(shown)) << "token " << token << ": " << c.in;
            EXPECT_EQ(var.var_value, c.stored) << "token " << token << ": " << c.in;
            EXPECT_EQ(var.var_old, 77.0) << "token " << token << ": " << c.in;
        }
        // Puts the record back to its token and zeros, since the element tree test compares the
        // whole needle record.
        needle->source_var = {token, nullptr, 0, 0.0, 0.0};
    }
}

TEST_F(Dunholt, EachNeedleBoundsOnlyItsOwnVariable)
{
    ModuleVar& p = pressure()->source_var;
    ModuleVar& t = temperature()->source_var;
    // Both values start out of range. After the pressure call the -3.0 must still be there, which
    // shows that the shared callback works on its argument alone.
    p.var_value = 20000.5;
    t.var_value = -3.0;
    EXPECT_EQ(pressure()->update_cb(&p), 16383.0);
    EXPECT_EQ(t.var_value, -3.0);
    EXPECT_EQ(temperature()->update_cb(&t), 0.0);
    EXPECT_EQ(p.var_value, 16383.0);
    EXPECT_EQ(t.var_value, 0.0);

    // The second round calls temperature first. The NaN must survive that call, and isnan is
    // needed because NaN never equals itself.
    p.var_value = nan;
    t.var_value = 9500.7;
    EXPECT_EQ(temperature()->update_cb(&t), 9500.0);
    EXPECT_TRUE(std::isnan(p.var_value));
    EXPECT_EQ(pressure()->update_cb(&p), 0.0);
    EXPECT_EQ(t.var_value, 9500.7);
    p = {0x94, nullptr, 0, 0.0, 0.0};
    t = {0x93, nullptr, 0, 0.0, 0.0};
}

TEST_F(Dunholt, NeedleBitmapIsBlackAtItsTailAndPointsAlongTheMiddleRows)
{
    const BitmapResource needle = bitmap_resource(module.handle(), 0x2000);
    ASSERT_EQ(needle.indices.size(), 66u * 11u);
    for (int y = 0; y < 11; ++y) {
        // The black tail is longer in the three middle rows: columns 0 to 17 in rows 4 to 6, and 0
        // to 14 in the others.
        const int black_to = y >= 4 && y <= 6 ? 17 : 14;
        for (int x = 0; x <= black_to; ++x) {
            EXPECT_TRUE(needle.black_at(x, y)) << x << "," << y;
        }
    }
    EXPECT_FALSE(needle.black_at(65, 5)) << "the tip ends in the last column of the middle rows";
    EXPECT_TRUE(needle.black_at(65, 0));
    EXPECT_TRUE(needle.black_at(65, 10));
    EXPECT_FALSE(needle.black_at(18, 5)) << "the pointer starts right after the black tail";
    EXPECT_FALSE(needle.black_at(15, 0));
    EXPECT_FALSE(needle.black_at(15, 10));
}

// Where a needle points for a value: between the directions of the two table
// entries around it, linear in value, the short way; sampled at a radius.
struct Sample {
    int x, y;
};
Sample on_scale(const TablePoint* table, size_t count, int pivot_x, int pivot_y, double value, double radius)
{
    std::vector<double> angles;
    for (size_t i = 0; i < count; ++i) {
        const double raw = std::atan2(table[i].y - pivot_y, table[i].x - pivot_x);
        double a = raw;
        if (i > 0) {
            // The remainder brings each step into -180..180 degrees, so the angles stay continuous
            // across the jump of atan2. From 170 to -170 degrees the raw step is -340, which
            // becomes +20 and gives 190.
            a = angles.back() + std::remainder(raw - angles.back(), 2 * std::acos(-1.0));
        }
        angles.push_back(a);
    }
    size_t i = 1;
    // Finds the segment whose upper end is the first entry not below value, stopping at the last
    // segment. It needs at least two entries. For pressure 4900 it stops at i = 2, and t is (4900
    // - 4096) / (9500 - 4096), about 0.15.
    while (i + 1 < count && table[i].value < value) {
        ++i;
    }
    const double t = (value - table[i - 1].value) / (table[i].value - table[i - 1].value);
    const double a = angles[i - 1] + t * (angles[i] - angles[i - 1]);
    // Adding 0.5 starts from the centre of the pivot pixel, and floor then names the pixel hit.
    // Pressure 9500 at radius 91 gives 109.5 - 91 = 18.5, so row 18, the table's own point. Rows
    // grow downwards, as the angles do.
    return {static_cast<int>(std::floor(pivot_x + 0.5 + std::cos(a) * radius)),
            static_cast<int>(std::floor(pivot_y + 0.5 + std::sin(a) * radius))};
}
Sample on_pressure(double value, double radius)
{
    return on_scale(pressure_table, 5, 127, 109, value, radius);
}
Sample on_temperature(double value, double radius)
{
    return on_scale(temperature_table, 11, 127, 148, value, radius);
}

enum Colour { black, dial, white, green, yellow, red, other };
// Black must be tested before dial, because 0,0,0 also passes the dial test. The gaps between the
// ranges end in `other`, so a blended edge pixel does not pass for a clean colour.
Colour colour_of(RGBQUAD c)
{
    const int r = c.rgbRed, g = c.rgbGreen, b = c.rgbBlue;
    if (r == 0 && g == 0 && b == 0) return black;
    if (r < 70 && g < 70 && b < 70) return dial;
    if (r > 200 && g > 200 && b > 200) return white;
    if (g > 120 && r < 100 && b < 100) return green;
    if (r > 180 && g > 150 && b < 100) return yellow;
    if (r > 180 && g < 80 && b < 80) return red;
    return other;
}

// The mark rings: pressure 84..96 from its pivot, temperature 74..86 from its
// own; the colour bands lie just inside them, on the dark dial.
TEST_F(Dunholt, FaceMarksBandsAndRedLinesLieOnTheCalibration)
{
    const BitmapResource face = bitmap_resource(module.handle(), 0x3000);
    ASSERT_EQ(face.indices.size(), 255u * 255u);
    // Radii 91 and 81 fall inside the mark rings, 79 and 69 on the bands just within them. The
    // pixel is computed from the same tables the needles use, so artwork that drifted from the
    // calibration fails here.
    struct Case {
        const char* scale;
        Sample at;
        Colour expected;
    } cases[] = {
        {"P mark 0", on_pressure(0, 91), white},
        {"P red line at mark 5", on_pressure(4096, 91), red},
        {"P mark 10", on_pressure(9500, 91), white},
        {"P red line at mark 15", on_pressure(13500, 91), red},
        {"P mark 20", on_pressure(16384, 91), white},
        {"P yellow band after 5", on_pressure(4900, 79), yellow},
        {"P green band at 10", on_pressure(9500, 79), green},
        {"P no band before 5", on_pressure(2000, 79), dial},
        {"P no band after 15", on_pressure(15000, 79), dial},
        {"T mark 2", on_temperature(0, 81), white},
        {"T red line", on_temperature(14220, 81), red},
        {"T mark 12", on_temperature(16384, 81), white},
        {"T green band", on_temperature(5924, 69), green},
        {"T green band", on_temperature(9480, 69), green},
        {"T yellow band", on_temperature(13800, 69), yellow},
        {"T no band after the red line", on_temperature(15500, 69), dial},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colour_of(face.colour_at(c.at.x, c.at.y)), c.expected) << c.scale << " at " << c.at.x << "," << c.at.y;
    }
}

TEST_F(Dunholt, FaceLetsTheOvalAndTheCornersShowThrough)
{
    const BitmapResource face = bitmap_resource(module.handle(), 0x3000);
    const BitmapResource background = bitmap_resource(module.handle(), 0x1000);
    ASSERT_EQ(face.indices.size(), 255u * 255u);
    ASSERT_EQ(background.indices.size(), 255u * 255u);
    // Black in the face is see-through. Besides the corners and the oval, the list holds both
    // needle pivots, (127,109) and (127,148).
    for (auto [x, y] : {std::pair{0, 0}, {254, 0}, {0, 254}, {254, 254}, {127, 127}, {127, 98}, {127, 109},
                        {127, 148}, {127, 156}, {115, 127}, {139, 127}}) {
        EXPECT_TRUE(face.black_at(x, y)) << "face " << x << "," << y;
    }
    // the oval and the bezel are on the background
    for (auto [x, y] : {std::pair{127, 127}, {127, 98}, {127, 156}, {115, 127}, {127, 4}, {4, 127}, {250, 127}}) {
        EXPECT_FALSE(background.black_at(x, y)) << "background " << x << "," << y;
    }
    // the dial itself is covered: nothing of the face between the arcs is see-through except the oval
    EXPECT_FALSE(face.black_at(127, 60));
    EXPECT_FALSE(face.black_at(127, 200));
}

}  // namespace
