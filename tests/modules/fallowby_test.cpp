// The airspeed indicator module, through its real file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "module_harness.h"
#include "pe_file.h"

namespace {

const char* const gauge = "fallowby";

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
const double two_pow_63 = 9223372036854775808.0;

struct Point {
    int32_t x, y;
    double value;
};
const Point calibration[] = {
    {151, 18, 0},    {211, 59, 40},   {247, 80, 60},  {267, 121, 80}, {271, 174, 100}, {250, 224, 120},
    {198, 264, 160}, {132, 274, 200}, {79, 257, 230}, {44, 220, 260}, {26, 149, 300},  {75, 56, 330},
};
const int pivot_x = 151, pivot_y = 151;

class Fallowby : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.loaded()) << module_path(gauge);
        ASSERT_NE(module.linkage(), nullptr);
        ASSERT_NE(module.imports(), nullptr);
        harness::reset();
    }

    // Each element is the only child of the one above it.
    static ElementHeader* only_child(ElementHeader* parent) { return parent->next_element[0]; }
    ElementHeader* arcs() const { return only_child(module.root()); }
    StringElement* readout() const { return reinterpret_cast<StringElement*>(only_child(arcs())); }
    NeedleElement* needle() const { return reinterpret_cast<NeedleElement*>(only_child(&readout()->header)); }

    static LoadedModule module;
};

LoadedModule Fallowby::module(gauge);

TEST(FallowbyFile, IsA32BitDllExportingTheTwoRecordsAndImportingOnlyTheFormatter)
{
    const PeFile pe = read_pe_file(module_path(gauge));
    ASSERT_TRUE(pe.pe_signature);
    EXPECT_EQ(pe.machine, 0x14C);
    EXPECT_EQ(pe.optional_magic, 0x10B);
    EXPECT_TRUE(pe.is_dll());
    std::vector<std::string> exports = pe.exports;
    std::sort(exports.begin(), exports.end());
    EXPECT_EQ(exports, (std::vector<std::string>{"ImportTable", "Linkage"}));
    EXPECT_EQ(pe.import_descriptors, 1u);
    ASSERT_EQ(pe.imported_symbols.size(), 1u);
    std::string symbol = pe.imported_symbols[0];
    std::transform(symbol.begin(), symbol.begin() + symbol.find('!'), symbol.begin(), ::toupper);
    EXPECT_EQ(symbol, "USER32.DLL!wsprintfA");
}

TEST_F(Fallowby, ImportTableArrivesEmpty)
{
    EXPECT_TRUE(record_words(module.imports(), 16, {{0, 0xF}}));
}

TEST_F(Fallowby, LinkageListsOneHeader)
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

TEST_F(Fallowby, HeaderWords)
{
    const GaugeHeader* header = module.header();
    RecordWords words = {{0, 610}, {4, word_at(header, 4)}, {8, word_at(header, 8)}, {44, 100}};
    for (size_t offset = 12; offset <= 36; offset += 4) {
        const uint32_t routine = word_at(header, offset);
        EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(routine))) << "routine at byte " << offset;
        words[offset] = routine;
    }
    EXPECT_TRUE(record_words(header, 88, words));
    EXPECT_STREQ(header->gauge_name, "fallowby");
    EXPECT_TRUE(module.in_image(header->elements_list));
}

TEST_F(Fallowby, ElementChainFaceArcsReadoutNeedle)
{
    const uint32_t h = arg(module.header());
    ElementHeader* face = module.root();
    ASSERT_TRUE(module.in_image(face));

    // every element but the needle has exactly one child
    ElementHeader* chain[4] = {face};
    for (int i = 1; i < 4; ++i) {
        ElementHeader** children = chain[i - 1]->next_element;
        ASSERT_TRUE(module.in_image(children)) << "element " << i - 1;
        chain[i] = children[0];
        ASSERT_TRUE(module.in_image(chain[i])) << "element " << i;
        EXPECT_EQ(children[1], nullptr) << "element " << i - 1 << " has a second child";
    }
    EXPECT_EQ(chain[3]->next_element, nullptr);

    EXPECT_TRUE(record_words(face, 80, {{0, 0}, {4, 0x1000}, {32, h}, {40, arg(face->next_element)}, {48, 0x4001}}));
    EXPECT_TRUE(record_words(chain[1], 80,
                             {{0, 0}, {4, 0x3000}, {32, h}, {40, arg(chain[1]->next_element)}, {48, 0x4001}}));

    const void* string = chain[2];
    const uint32_t readout_cb = word_at(string, 180);
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(readout_cb)));
    RecordWords string_words = {
        {0, 2},         {4, 0xFFFFFFFF}, {8, 112},       {12, 188},       {32, h},
        {40, arg(chain[2]->next_element)}, {48, 0x4002}, {60, 61},        {116, 1},
        {180, readout_cb}, {192, 81},    {196, 40},      {208, 0xFFFFFF}, {212, 0},
        {216, 0x5C5C5C}, {280, 400},     {284, 1},       {288, 0x25},     {292, 3},
    };
    add_text(string_words, 248, "Courier New");
    EXPECT_TRUE(record_words(string, 308, string_words));

    const void* needle = chain[3];
    const uint32_t needle_cb = word_at(needle, 88);
    const uint32_t table = word_at(needle, 112);
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(needle_cb)));
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(table)));
    EXPECT_NE(needle_cb, readout_cb);
    EXPECT_TRUE(record_words(needle, 224,
                             {{0, 1}, {4, 0x2000}, {8, 151}, {12, 151}, {24, 33}, {28, 5}, {32, h},
                              {48, 0x4003}, {60, 61}, {88, needle_cb}, {112, table}, {116, 12}, {120, 6}}));
}

TEST_F(Fallowby, TwelvePointCalibration)
{
    const void* table = needle()->nonlinearity_table;
    ASSERT_TRUE(module.in_image(table));
    RecordWords words;
    for (size_t i = 0; i < 12; ++i) {
        words[24 * i] = static_cast<uint32_t>(calibration[i].x);
        words[24 * i + 4] = static_cast<uint32_t>(calibration[i].y);
        add_f64(words, 24 * i + 8, calibration[i].value);
    }
    EXPECT_TRUE(record_words(table, 12 * 24, words));
}

TEST_F(Fallowby, LifecycleForwardsTheRootAndAReinstallRepeatsTheSequence)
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
    header->generate_routine(7);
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
        {"element_list_generate", {arg(root), 7}},
        {"element_list_kill", {arg(root)}},
    };
    EXPECT_EQ(harness::calls(), expected);
}

TEST_F(Fallowby, RoutinesReadTheRootCellAtTheTimeOfTheCall)
{
    module.connect();
    GaugeHeader* header = module.header();
    ElementHeader* const original = *header->elements_list;
    ElementHeader stand_in = {};
    *header->elements_list = &stand_in;
    header->draw_routine();
    *header->elements_list = original;
    header->draw_routine();
    const std::vector<ServiceCall> expected = {
        {"element_list_plot", {arg(&stand_in)}},
        {"element_list_plot", {arg(original)}},
    };
    EXPECT_EQ(harness::calls(), expected);
}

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
        var.var_old = 77.0;
        const double shown = callback(&var);
        EXPECT_EQ(shown, c.shown) << c.in;
        EXPECT_FALSE(std::signbit(shown)) << c.in;
        EXPECT_EQ(std::memcmp(&var.var_value, &c.in, sizeof c.in), 0) << c.in << ": var_value was written";
        EXPECT_EQ(var.var_old, 77.0) << c.in;
    }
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
        GuardedText text(3);
        std::memset(text.data(), 'x', 4);  // a callback that writes nothing must not pass
        r->text_buffer = text.data();
        const double returned = callback(c.in);
        EXPECT_EQ(text.text(), c.text) << c.in;
        EXPECT_TRUE(text.terminated()) << c.in;
        EXPECT_TRUE(text.guard_intact()) << c.in << ": wrote past char_count + 1";
        EXPECT_EQ(std::memcmp(&returned, &c.in, sizeof returned), 0) << c.in << ": argument not returned as it came";
    }
    r->text_buffer = nullptr;
}

TEST_F(Fallowby, BitmapsAreTheThreeIdsAt8BitsWithBlackFirst)
{
    const std::vector<uint32_t> ids = bitmap_ids(module.handle());
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x1000, 0x2000, 0x3000}));

    struct Expected {
        uint32_t id;
        int width, height;
    } bitmaps[] = {{0x1000, 302, 302}, {0x2000, 166, 11}, {0x3000, 302, 302}};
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

// Sample points on the ray from the pivot toward a background pixel.
struct Sample {
    int x, y;
};
Sample along(int toward_x, int toward_y, double radius)
{
    const double dx = toward_x - pivot_x, dy = toward_y - pivot_y;
    const double length = std::hypot(dx, dy);
    return {static_cast<int>(std::floor(pivot_x + 0.5 + dx / length * radius)),
            static_cast<int>(std::floor(pivot_y + 0.5 + dy / length * radius))};
}
Sample at_knots(double knots, double radius)
{
    for (const Point& p : calibration) {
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
    for (const Point& p : calibration) {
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
    EXPECT_GT(bright_pixels(112, 188, 193, 228), 30) << "KNOTS";
    EXPECT_GT(bright_pixels(91, 80, 212, 140), 60) << "AIR SPEED";
}

TEST_F(Fallowby, RangeArcOverlayIsBlackExceptTheFourMarks)
{
    const BitmapResource arcs = bitmap_resource(module.handle(), 0x3000);
    ASSERT_EQ(arcs.indices.size(), 302u * 302u);
    enum Colour { black, white, green, yellow, red, other };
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
