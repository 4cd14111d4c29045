// The oil pressure and temperature module, through its real file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "module_harness.h"
#include "pe_file.h"

namespace {

const char* const gauge = "dunholt";

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

struct Point {
    int32_t x, y;
    double value;
};
const Point pressure_table[] = {{33, 70, 0}, {71, 31, 4096}, {127, 18, 9500}, {182, 33, 13500}, {218, 70, 16384}};
const Point temperature_table[] = {
    {32, 179, 0},     {39, 183, 790},   {44, 189, 1580},   {47, 193, 2370},   {57, 209, 4147},  {80, 219, 5924},
    {98, 230, 7110},  {152, 231, 9480}, {190, 214, 11850}, {208, 196, 14220}, {219, 180, 16384},
};

class Dunholt : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.loaded()) << module_path(gauge);
        ASSERT_NE(module.linkage(), nullptr);
        ASSERT_NE(module.imports(), nullptr);
        harness::reset();
    }

    ElementHeader* child(int i) const { return module.root()->next_element[i]; }
    NeedleElement* pressure() const { return reinterpret_cast<NeedleElement*>(child(1)); }
    NeedleElement* temperature() const { return reinterpret_cast<NeedleElement*>(child(2)); }

    static LoadedModule module;
};

LoadedModule Dunholt::module(gauge);

TEST(DunholtFile, IsA32BitDllExportingOnlyTheTwoRecordsAndImportingNothing)
{
    const PeFile pe = read_pe_file(module_path(gauge));
    ASSERT_TRUE(pe.pe_signature);
    EXPECT_EQ(pe.machine, 0x14C);
    EXPECT_EQ(pe.optional_magic, 0x10B);
    EXPECT_TRUE(pe.is_dll());
    std::vector<std::string> exports = pe.exports;
    std::sort(exports.begin(), exports.end());
    EXPECT_EQ(exports, (std::vector<std::string>{"ImportTable", "Linkage"}));
    EXPECT_EQ(pe.import_descriptors, 0u);
    EXPECT_TRUE(pe.imported_symbols.empty());
}

TEST_F(Dunholt, ImportTableArrivesEmpty)
{
    EXPECT_TRUE(record_words(module.imports(), 16, {{0, 0xF}}));
}

TEST_F(Dunholt, LinkageListsOneHeader)
{
    const ModuleLinkage* linkage = module.linkage();
    EXPECT_TRUE(record_words(linkage, 32,
                             {{0, 0x13},
                              {4, word_at(linkage, 4)},
                              {8, word_at(linkage, 8)},
                              {24, word_at(linkage, 24)}}));
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(linkage->module_init)));
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(linkage->module_deinit)));
    EXPECT_TRUE(module.in_image(linkage->gauge_list[0]));
    EXPECT_EQ(linkage->gauge_list[1], nullptr);
    linkage->module_init();
    linkage->module_deinit();
    EXPECT_TRUE(harness::calls().empty());
}

TEST_F(Dunholt, HeaderWords)
{
    const GaugeHeader* header = module.header();
    RecordWords words = {{0, 610}, {4, word_at(header, 4)}, {8, word_at(header, 8)}, {44, 57}};
    for (size_t offset = 12; offset <= 36; offset += 4) {
        const uint32_t routine = word_at(header, offset);
        EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(routine))) << "routine at byte " << offset;
        words[offset] = routine;
    }
    EXPECT_TRUE(record_words(header, 88, words));
    EXPECT_STREQ(header->gauge_name, "Tolvar Zemk Oil Pressure Gauge.1");
    EXPECT_TRUE(module.in_image(header->elements_list));
}

TEST_F(Dunholt, ElementTreeFaceThenPressureThenTemperature)
{
    const uint32_t h = arg(module.header());
    ElementHeader* root = module.root();
    ASSERT_TRUE(module.in_image(root));
    ASSERT_TRUE(module.in_image(root->next_element));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(module.in_image(child(i))) << "child " << i;
    }
    EXPECT_EQ(child(3), nullptr);
    const uint32_t failures = word_at(root, 44);

    EXPECT_TRUE(record_words(root, 80,
                             {{4, 0x1000}, {32, h}, {40, arg(root->next_element)}, {44, failures}, {48, 0x1}}));
    EXPECT_TRUE(record_words(child(0), 132, {{0, 4}, {4, 0x3000}, {32, h}, {48, 0x5}, {112, 1}}));

    // both needles share the callback, the bitmap and the failure list; pivots, tokens, aux points and tables differ
    const uint32_t callback = word_at(pressure(), 88);
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(callback)));
    const uint32_t table_p = word_at(pressure(), 112);
    const uint32_t table_t = word_at(temperature(), 112);
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(table_p)));
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(table_t)));
    EXPECT_TRUE(record_words(pressure(), 224,
                             {{0, 1}, {4, 0x2000}, {8, 127}, {12, 109}, {28, 5}, {32, h}, {44, failures},
                              {48, 0x7}, {60, 0x94}, {88, callback}, {104, 191}, {108, 16}, {112, table_p},
                              {116, 5}, {120, 6}}));
    EXPECT_TRUE(record_words(temperature(), 224,
                             {{0, 1}, {4, 0x2000}, {8, 127}, {12, 148}, {28, 5}, {32, h}, {44, failures},
                              {48, 0x7}, {60, 0x93}, {88, callback}, {104, 202}, {108, 228}, {112, table_t},
                              {116, 11}, {120, 6}}));

    ASSERT_TRUE(module.in_image(reinterpret_cast<void*>(failures)));
    EXPECT_TRUE(record_words(reinterpret_cast<void*>(failures), 24, {{0, 1}, {4, 1}}));
}

::testing::AssertionResult table_words(const void* table, const Point* points, size_t count)
{
    RecordWords words;
    for (size_t i = 0; i < count; ++i) {
        words[24 * i] = static_cast<uint32_t>(points[i].x);
        words[24 * i + 4] = static_cast<uint32_t>(points[i].y);
        add_f64(words, 24 * i + 8, points[i].value);
    }
    return record_words(table, count * 24, words);
}

TEST_F(Dunholt, PressureAndTemperatureTables)
{
    ASSERT_TRUE(module.in_image(pressure()->nonlinearity_table));
    ASSERT_TRUE(module.in_image(temperature()->nonlinearity_table));
    EXPECT_TRUE(table_words(pressure()->nonlinearity_table, pressure_table, 5)) << "table P";
    EXPECT_TRUE(table_words(temperature()->nonlinearity_table, temperature_table, 11)) << "table T";
}

TEST_F(Dunholt, LifecycleForwardsTheRootAndAReinstallRepeatsTheSequence)
{
    module.connect();
    GaugeHeader* header = module.header();
    ElementHeader* root = module.root();
    const uint32_t handle = module.resource_handle();

    header->query_routine();
    header->install_routine(handle);
    header->initialize_routine();
    header->update_routine();
    header->generate_routine(0xDEADBEEF);
    header->draw_routine();
    header->kill_routine();
    header->install_routine(handle + 4);
    header->initialize_routine();
    header->update_routine();
    header->kill_routine();

    const std::vector<ServiceCall> expected = {
        {"element_list_query", {arg(root)}},
        {"element_list_install", {arg(root), handle}},
        {"element_list_initialize", {arg(root)}},
        {"element_list_update", {arg(root)}},
        {"element_list_generate", {arg(root), 0xDEADBEEF}},
        {"element_list_plot", {arg(root)}},
        {"element_list_kill", {arg(root)}},
        {"element_list_install", {arg(root), handle + 4}},
        {"element_list_initialize", {arg(root)}},
        {"element_list_update", {arg(root)}},
        {"element_list_kill", {arg(root)}},
    };
    EXPECT_EQ(harness::calls(), expected);
}

TEST_F(Dunholt, RoutinesReadTheRootCellAtTheTimeOfTheCall)
{
    module.connect();
    GaugeHeader* header = module.header();
    ElementHeader* const original = *header->elements_list;
    ElementHeader stand_in = {};
    *header->elements_list = &stand_in;
    header->generate_routine(3);
    *header->elements_list = original;
    header->generate_routine(3);
    const std::vector<ServiceCall> expected = {
        {"element_list_generate", {arg(&stand_in), 3}},
        {"element_list_generate", {arg(original), 3}},
    };
    EXPECT_EQ(harness::calls(), expected);
}

TEST_F(Dunholt, OilCallbackBoundsWritesBackAndReturnsTheWholePart)
{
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
        const uint32_t token = needle->source_var.var_id;
        for (const Case& c : cases) {
            ModuleVar& var = needle->source_var;
            var.var_value = c.in;
            var.var_old = 77.0;
            const double shown = needle->update_cb(&var);
            EXPECT_EQ(shown, c.shown) << "token " << token << ": " << c.in;
            EXPECT_FALSE(std::signbit(shown)) << "token " << token << ": " << c.in;
            EXPECT_EQ(var.var_value, c.stored) << "token " << token << ": " << c.in;
            EXPECT_EQ(var.var_old, 77.0) << "token " << token << ": " << c.in;
        }
        needle->source_var = {token, nullptr, 0, 0.0, 0.0};
    }
}

TEST_F(Dunholt, EachNeedleBoundsOnlyItsOwnVariable)
{
    ModuleVar& p = pressure()->source_var;
    ModuleVar& t = temperature()->source_var;
    p.var_value = 20000.5;
    t.var_value = -3.0;
    EXPECT_EQ(pressure()->update_cb(&p), 16383.0);
    EXPECT_EQ(t.var_value, -3.0);
    EXPECT_EQ(temperature()->update_cb(&t), 0.0);
    EXPECT_EQ(p.var_value, 16383.0);
    EXPECT_EQ(t.var_value, 0.0);

    p.var_value = nan;
    t.var_value = 9500.7;
    EXPECT_EQ(temperature()->update_cb(&t), 9500.0);
    EXPECT_TRUE(std::isnan(p.var_value));
    EXPECT_EQ(pressure()->update_cb(&p), 0.0);
    EXPECT_EQ(t.var_value, 9500.7);
    p = {0x94, nullptr, 0, 0.0, 0.0};
    t = {0x93, nullptr, 0, 0.0, 0.0};
}

TEST_F(Dunholt, BitmapsAreTheThreeIdsAt8BitsWithBlackFirst)
{
    EXPECT_EQ(bitmap_ids(module.handle()), (std::vector<uint32_t>{0x1000, 0x2000, 0x3000}));
    struct Expected {
        uint32_t id;
        int width, height;
    } bitmaps[] = {{0x1000, 255, 255}, {0x2000, 66, 11}, {0x3000, 255, 255}};
    for (const auto& b : bitmaps) {
        const BitmapResource bitmap = bitmap_resource(module.handle(), b.id);
        ASSERT_TRUE(bitmap.found) << std::hex << b.id;
        EXPECT_EQ(bitmap.width, b.width) << std::hex << b.id;
        EXPECT_EQ(std::abs(bitmap.height), b.height) << std::hex << b.id;
        EXPECT_EQ(bitmap.bit_count, 8) << std::hex << b.id;
        EXPECT_EQ(bitmap.compression, 0u) << std::hex << b.id;
        EXPECT_LE(bitmap.palette_size, 256u);
        EXPECT_EQ(bitmap.palette_0.rgbRed | bitmap.palette_0.rgbGreen | bitmap.palette_0.rgbBlue, 0)
            << "palette index 0 must be pure black";
    }
}

TEST_F(Dunholt, NeedleBitmapIsBlackAtItsTailAndPointsAlongTheMiddleRows)
{
    const BitmapResource needle = bitmap_resource(module.handle(), 0x2000);
    ASSERT_EQ(needle.indices.size(), 66u * 11u);
    for (int y = 0; y < 11; ++y) {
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
Sample on_scale(const Point* table, size_t count, int pivot_x, int pivot_y, double value, double radius)
{
    std::vector<double> angles;
    for (size_t i = 0; i < count; ++i) {
        const double raw = std::atan2(table[i].y - pivot_y, table[i].x - pivot_x);
        double a = raw;
        if (i > 0) {
            a = angles.back() + std::remainder(raw - angles.back(), 2 * std::acos(-1.0));
        }
        angles.push_back(a);
    }
    size_t i = 1;
    while (i + 1 < count && table[i].value < value) {
        ++i;
    }
    const double t = (value - table[i - 1].value) / (table[i].value - table[i - 1].value);
    const double a = angles[i - 1] + t * (angles[i] - angles[i - 1]);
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
