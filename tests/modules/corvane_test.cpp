// The fuel flow module, through its real file.
#include <algorithm>
#include <cmath>
#include <limits>

#include "module_harness.h"
#include "pe_file.h"

namespace {

const char* const gauge = "corvane";

class Corvane : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.loaded()) << module_path(gauge);
        ASSERT_NE(module.linkage(), nullptr);
        ASSERT_NE(module.imports(), nullptr);
        harness::reset();
    }

    ElementHeader* child(int i) const { return module.root()->next_element[i]; }

    static LoadedModule module;
};

LoadedModule Corvane::module(gauge);

TEST(CorvaneFile, IsA32BitDllExportingOnlyTheTwoRecordsAndImportingNothing)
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

TEST_F(Corvane, ImportTableArrivesEmpty)
{
    EXPECT_TRUE(record_words(module.imports(), 16, {{0, 0xF}}));
}

TEST_F(Corvane, LinkageListsOneHeader)
{
    const ModuleLinkage* linkage = module.linkage();
    EXPECT_TRUE(record_words(linkage, 32,
                             {{0, 0x13},
                              {4, word_at(linkage, 4)},
                              {8, word_at(linkage, 8)},
                              {24, word_at(linkage, 24)}}));
    EXPECT_TRUE(module.in_image(reinterpret_cast<const void*>(linkage->module_init)));
    EXPECT_TRUE(module.in_image(reinterpret_cast<const void*>(linkage->module_deinit)));
    EXPECT_TRUE(module.in_image(linkage->gauge_list[0]));
    EXPECT_EQ(linkage->gauge_list[1], nullptr);
    // init and deinit do nothing: no service is called, even unconnected
    linkage->module_init();
    linkage->module_deinit();
    EXPECT_TRUE(harness::calls().empty());
}

TEST_F(Corvane, HeaderWords)
{
    const GaugeHeader* header = module.header();
    RecordWords words = {{0, 610}, {4, word_at(header, 4)}, {8, word_at(header, 8)}, {44, 57}};
    for (size_t offset = 12; offset <= 36; offset += 4) {
        const uint32_t routine = word_at(header, offset);
        EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(routine))) << "routine at byte " << offset;
        words[offset] = routine;
    }
    EXPECT_TRUE(record_words(header, 88, words));
    EXPECT_STREQ(header->gauge_name, "Tolvar Zemk Fuel Flow 1");
    EXPECT_TRUE(module.in_image(header->elements_list));
}

TEST_F(Corvane, ElementTree)
{
    const GaugeHeader* header = module.header();
    ElementHeader* root = module.root();
    const uint32_t h = arg(header);
    ASSERT_TRUE(module.in_image(root));
    ASSERT_NE(root->next_element, nullptr);
    ASSERT_TRUE(module.in_image(root->next_element));
    ElementHeader* face = child(0);
    ElementHeader* needle = child(1);
    EXPECT_EQ(child(2), nullptr);
    const uint32_t failures = word_at(root, 44);

    // root: static image 0x1000, flags 0x1, the shared failure list, two children
    EXPECT_TRUE(record_words(root, 80,
                             {{4, 0x1000}, {32, h}, {40, arg(root->next_element)}, {44, failures}, {48, 0x1}}));

    // dial face: one-image icon 0x3000, flags 0x5, no variable, no callback
    EXPECT_TRUE(record_words(face, 132, {{0, 4}, {4, 0x3000}, {32, h}, {48, 0x5}, {112, 1}}));

    // needle: pivot (127,127), ofs (0,5), token 0x8A, the callback, 5 points, 6 degrees per tick
    const uint32_t callback = word_at(needle, 88);
    const uint32_t table = word_at(needle, 112);
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(callback)));
    EXPECT_TRUE(record_words(needle, 224,
                             {{0, 1}, {4, 0x2000}, {8, 127}, {12, 127}, {28, 5}, {32, h}, {44, failures},
                              {48, 0x7}, {60, 0x8A}, {88, callback}, {104, 191}, {108, 16}, {112, table},
                              {116, 5}, {120, 6}}));

    // one failure list for root and needle: {1, 1}, then the zero record
    ASSERT_TRUE(module.in_image(reinterpret_cast<void*>(failures)));
    EXPECT_TRUE(record_words(reinterpret_cast<void*>(failures), 24, {{0, 1}, {4, 1}}));
}

TEST_F(Corvane, CalibrationTable)
{
    const void* table = reinterpret_cast<void*>(word_at(child(1), 112));
    ASSERT_TRUE(module.in_image(table));
    struct Point {
        int32_t x, y;
        double value;
    };
    const Point expected[] = {{40, 185, 0}, {25, 147, 200}, {38, 71, 300}, {159, 26, 450}, {213, 184, 1800}};
    RecordWords words;
    for (size_t i = 0; i < 5; ++i) {
        words[24 * i] = static_cast<uint32_t>(expected[i].x);
        words[24 * i + 4] = static_cast<uint32_t>(expected[i].y);
        add_f64(words, 24 * i + 8, expected[i].value);
    }
    EXPECT_TRUE(record_words(table, 5 * 24, words));
}

TEST_F(Corvane, LifecycleRoutinesForwardTheRootToTheirServices)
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

    const std::vector<ServiceCall> expected = {
        {"element_list_query", {arg(root)}},
        {"element_list_install", {arg(root), handle}},
        {"element_list_initialize", {arg(root)}},
        {"element_list_update", {arg(root)}},
        {"element_list_generate", {arg(root), 0xDEADBEEF}},
        {"element_list_plot", {arg(root)}},
        {"element_list_kill", {arg(root)}},
    };
    EXPECT_EQ(harness::calls(), expected);
}

TEST_F(Corvane, RoutinesReadTheRootCellAtTheTimeOfTheCall)
{
    module.connect();
    GaugeHeader* header = module.header();
    ElementHeader* const original = *header->elements_list;
    ElementHeader stand_in = {};
    *header->elements_list = &stand_in;
    header->update_routine();
    *header->elements_list = original;
    header->update_routine();
    const std::vector<ServiceCall> expected = {
        {"element_list_update", {arg(&stand_in)}},
        {"element_list_update", {arg(original)}},
    };
    EXPECT_EQ(harness::calls(), expected);
}

TEST_F(Corvane, FuelFlowCallbackCapsAt1810)
{
    auto* needle = reinterpret_cast<NeedleElement*>(child(1));
    VarCallback callback = needle->update_cb;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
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
        var.var_old = 77.0;
        EXPECT_EQ(callback(&var), c.shown) << c.in;
        EXPECT_EQ(var.var_value, c.stored) << c.in;
        EXPECT_EQ(var.var_old, 77.0) << c.in;
    }
    needle->source_var.var_value = nan;
    EXPECT_TRUE(std::isnan(callback(&needle->source_var)));
    EXPECT_TRUE(std::isnan(needle->source_var.var_value));
    needle->source_var = {0x8A, nullptr, 0, 0.0, 0.0};
}

TEST_F(Corvane, BitmapResources)
{
    struct Expected {
        uint32_t id;
        int width, height;
    } bitmaps[] = {{0x1000, 255, 255}, {0x2000, 90, 11}, {0x3000, 255, 255}};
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
    for (uint32_t unused : {0x1001u, 0x2003u, 0x3003u}) {
        EXPECT_FALSE(bitmap_resource(module.handle(), unused).found) << std::hex << unused;
    }
}

TEST_F(Corvane, NeedleBitmapIsBlackAtItsTailAndPointsAlongTheMiddleRow)
{
    const BitmapResource needle = bitmap_resource(module.handle(), 0x2000);
    ASSERT_EQ(needle.indices.size(), 90u * 11u);
    for (int y = 0; y < 11; ++y) {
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
    for (auto [x, y] : {std::pair{0, 0}, {254, 0}, {0, 254}, {254, 254}, {127, 127}, {127, 110}, {127, 145},
                        {127, 200}}) {
        EXPECT_TRUE(face.black_at(x, y)) << x << "," << y;
    }
    // the hub and the stem are grey on the background, not black
    for (auto [x, y] : {std::pair{127, 127}, {127, 200}}) {
        EXPECT_FALSE(background.black_at(x, y)) << x << "," << y;
    }
}

}  // namespace
