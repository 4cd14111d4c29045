// The NAV/GPS source selector, through its real file.
#include <cmath>
#include <cstring>
#include <limits>

#include "module_checks.h"
#include "module_harness.h"

namespace {

const char* const gauge = "hasketon";
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// One loaded module serves all the tests here, and its image keeps what a test writes into it. A
// test that changes the root cell or the switch's variable must therefore put it back.
class Hasketon : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module_loaded(module, gauge));
        harness::reset();
    }

    // The switch is the first child of the root plate. ElementTree checks the pointers and the
    // record words on which this cast rests.
    static IconElement* icon() { return reinterpret_cast<IconElement*>(module.root()->next_element[0]); }

    // The list reaches the host only through mouse_list_install.
    static const void* mouse_list()
    {
        // Install is run just to make the module hand over its list, and kill balances it. The
        // final reset drops those calls from the record; a caller that needs the module connected
        // calls connect again.
        module.connect();
        module.header()->install_routine(module.resource_handle());
        module.header()->kill_routine();
        const ServiceCall* install = nth_call("mouse_list_install");
        // Null when install never made the call; callers assert on the result. The address is
        // taken before the reset clears the record.
        const void* list = install ? reinterpret_cast<const void*>(install->args[0]) : nullptr;
        harness::reset();
        return list;
    }

    static LoadedModule module;
};

LoadedModule Hasketon::module(gauge);

TEST_F(Hasketon, ElementTree)
{
    const uint32_t h = arg(module.header());
    ElementHeader* root = module.root();
    ASSERT_TRUE(module.in_image(root));
    ASSERT_TRUE(module.in_image(root->next_element));
    ASSERT_TRUE(module.in_image(root->next_element[0]));
    EXPECT_EQ(root->next_element[1], nullptr);

    // plate: static image 0x1000 at (0,0), flags 0x1, no failure list
    EXPECT_TRUE(record_words(root, 80,
                             element_words({.resource_id = 0x1000,
                                            .gauge_header = h,
                                            .next_element = arg(root->next_element),
                                            .image_flags = 0x1})));

    // switch: icon 0x1500 at (0,6), flags 0x3, token 848, the callback, type 0, two images
    const uint32_t callback = word_at(icon(), 88);
    // The address is read from the record and fed back into the expected words below, so what is
    // checked here is that it points into the module. NavGpsSwitchCallback checks what the
    // callback does.
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(callback)));
    EXPECT_TRUE(record_words(icon(), 132,
                             icon_words({.header = {.resource_id = 0x1500,
                                                    .y = 6,
                                                    .gauge_header = h,
                                                    .image_flags = 0x3},
                                         .var_id = 848,
                                         .update_cb = callback,
                                         .switch_type = 0,
                                         .switch_count = 2})));
}

TEST_F(Hasketon, MouseListHasOneChildSendingTheToggleEvent)
{
    const void* list = mouse_list();
    ASSERT_TRUE(module.in_image(list));
    // Four records of 44 bytes, 176 in all. The click box covers columns 0 to 36 and rows 0 to 73,
    // the full height of the 55 x 74 plate.
    EXPECT_TRUE(record_words(list, 4 * 44,
                             mouse_list_words({
                                 {.rect_type = 1, .cursor = -1},
                                 // (0,0,37,74), hand cursor, click flags, event 0x10347, no function
                                 {.rect_type = 2,
                                  .width = 37,
                                  .height = 74,
                                  .cursor = 5,
                                  .mouse_flags = 0x20000000,
                                  .event_id = 0x10347},
                                 {.rect_type = 3, .cursor = -1},
                                 {.rect_type = 0, .cursor = -1},
                             })));
}

TEST_F(Hasketon, LifecycleCallOrders)
{
    // Fetched first, because the helper runs an install and a kill of its own and then clears the
    // record.
    const uintptr_t list = arg(mouse_list());
    ASSERT_NE(list, 0u);
    module.connect();
    GaugeHeader* header = module.header();
    ElementHeader* root = module.root();
    const uint32_t handle = module.resource_handle();
    const uintptr_t size = arg(&harness::fake_background().size);
    ASSERT_EQ(size, arg(&harness::fake_background()) + 4);

    // a kill and a new install repeat the whole install sequence
    std::vector<RoutineStep> steps = whole_life(handle, 0xDEADBEEF);
    const std::vector<RoutineStep> again = whole_life(handle, 0xDEADBEEF);
    steps.insert(steps.end(), again.begin(), again.end());
    const uintptr_t h = arg(header);
    // What this gauge adds to the common sequence: the list is installed and then registered after
    // the other install calls, and unregistered before the other kill calls.
    const LifecycleAdditions additions = {
        {Routine::install, {.after = {{"mouse_list_install", {list, h, size}}, {"mouse_list_register", {list, h}}}}},
        {Routine::kill, {.before = {{"mouse_list_unregister", {list, h}}}}},
    };
    EXPECT_TRUE(lifecycle_calls(header, arg(root), steps, additions));
}

TEST_F(Hasketon, RoutinesReadTheRootCellAtTheTimeOfTheCall)
{
    module.connect();
    GaugeHeader* header = module.header();
    // The original root is put back before the assertions: a failed ASSERT leaves the test at
    // once, and the shared module would keep a pointer to a dead local.
    ElementHeader* const original = *header->elements_list;
    StaticImageElement stand_in = {};
    *header->elements_list = &stand_in.header;
    header->update_routine();
    header->kill_routine();
    *header->elements_list = original;
    // The size is asserted before indexing. The list kill is at index 2, not 1, because the kill
    // routine unregisters the mouse list first.
    ASSERT_EQ(harness::calls().size(), 3u);
    EXPECT_EQ(harness::calls()[0], (ServiceCall{"element_list_update", {arg(&stand_in)}}));
    EXPECT_EQ(harness::calls()[2], (ServiceCall{"element_list_kill", {arg(&stand_in)}}));
}

// Token 848 is 0 for NAV (image 1, lever up) and anything else for GPS
// (image 0); NaN counts as 0.
TEST_F(Hasketon, NavGpsSwitchCallback)
{
    VarCallback callback = icon()->update_cb;
    // 0.5 and the smallest denormals show that the callback neither truncates nor allows a
    // tolerance around 0: only exact zeros and NaN pick image 1.
    struct Case {
        double token_848;
        double image;
    } cases[] = {
        {0.0, 1.0},
        {-0.0, 1.0},
        {nan, 1.0},
        {-nan, 1.0},
        {1.0, 0.0},
        {-1.0, 0.0},
        {2.0, 0.0},
        {0.5, 0.0},
        {std::numeric_limits<double>::denorm_min(), 0.0},
        {-std::numeric_limits<double>::denorm_min(), 0.0},
        {848.0, 0.0},
        {inf, 0.0},
        {-inf, 0.0},
    };
    // This variable lies inside the icon record, so the byte comparison of the whole icon covers
    // it too.
    ModuleVar& var = icon()->source_var;
    for (const Case& c : cases) {
        var.var_value = c.token_848;
        // No case uses 77, so a callback that copied var_value into var_old would show in the
        // comparison.
        var.var_old = 77.0;
        unsigned char icon_before[sizeof(IconElement)];
        std::memcpy(icon_before, icon(), sizeof icon_before);
        const double image = callback(&var);
        EXPECT_EQ(image, c.image) << c.token_848;
        // writes nothing, not even into its own variable
        EXPECT_EQ(std::memcmp(icon_before, icon(), sizeof icon_before), 0) << c.token_848;
    }
    var = {848, nullptr, 0, 0.0, 0.0};
}

int brightness(RGBQUAD c)
{
    // The bytes widen to int before adding, so the sum, at most 765, can't overflow; the mean is
    // rounded down.
    return (c.rgbRed + c.rgbGreen + c.rgbBlue) / 3;
}

bool any_light(const BitmapResource& b, int x0, int y0, int x1, int y1, int above)
{
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (brightness(b.colour_at(x, y)) > above) {
                return true;
            }
        }
    }
    return false;
}

// An opaque plate, grey-blue, with light lettering only where NAV and GPS go.
TEST_F(Hasketon, PlateIsOpaqueGreyBlueWithTheTwoLabels)
{
    const BitmapResource plate = bitmap_resource(module.handle(), 0x1000);
    ASSERT_EQ(plate.indices.size(), 55u * 74u);
    for (int y = 0; y < 74; ++y) {
        for (int x = 0; x < 55; ++x) {
            ASSERT_FALSE(plate.black_at(x, y)) << x << "," << y;
        }
    }
    // Row 37 lies midway between the labels, which the checks below place in rows 2 to 12 and 61
    // to 71, so this pixel is bare plate.
    const RGBQUAD plain = plate.colour_at(40, 37);
    EXPECT_GT(plain.rgbBlue, plain.rgbRed) << "grey-blue";
    EXPECT_LT(brightness(plain), 160);
    const int light = brightness(plain) + 60;
    EXPECT_TRUE(any_light(plate, 27, 2, 52, 12, light)) << "NAV";
    EXPECT_TRUE(any_light(plate, 27, 61, 53, 71, light)) << "GPS";
    EXPECT_FALSE(any_light(plate, 27, 20, 54, 53, light)) << "nothing between the labels";
    EXPECT_FALSE(any_light(plate, 0, 0, 54, 0, light)) << "the labels stay off the top row";
}

// The lever block sits near the bottom of image 0 (GPS) and near the top of
// image 1 (NAV); the rest of the slot is dark.
TEST_F(Hasketon, SwitchImagesShowTheLeverDownAndUp)
{
    const BitmapResource down = bitmap_resource(module.handle(), 0x1500);
    const BitmapResource up = bitmap_resource(module.handle(), 0x1503);
    ASSERT_EQ(down.indices.size(), 25u * 60u);
    ASSERT_EQ(up.indices.size(), 25u * 60u);
    // Column 12 is the middle of 0 to 24, and rows 12 and 47 mirror each other in a 60-row image
    // (59 - 12 = 47).
    const int column = 12;
    const int near_top = 12;
    const int near_bottom = 47;
    EXPECT_GE(brightness(down.colour_at(column, near_bottom)), 160);
    EXPECT_LT(brightness(down.colour_at(column, near_top)), 90);
    EXPECT_GE(brightness(up.colour_at(column, near_top)), 160);
    EXPECT_LT(brightness(up.colour_at(column, near_bottom)), 90);
    // the same light frame round both
    for (auto [x, y] : {std::pair{1, 30}, {23, 30}, {12, 1}, {12, 58}}) {
        EXPECT_GE(brightness(down.colour_at(x, y)), 140) << x << "," << y;
        EXPECT_GE(brightness(up.colour_at(x, y)), 140) << x << "," << y;
    }
}

}  // namespace
