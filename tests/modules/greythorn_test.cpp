// The flaps position indicator, through its real file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "module_checks.h"
#include "module_harness.h"

namespace {

// Checks a loaded gauge module by its records, by the host calls its routines make and by its
// bitmaps. The fixture reaches the face, dial and two needles through the live child lists, and
// one module object is shared by its tests. Tests that run a routine connect the module to a
// recording host first, then read the call log for order, arguments and the addresses of data that
// no element points to. The visibility test goes further and replaces one host service, to see the
// flags at the moment the elements are updated. Tests that alter live records or the root cell put
// them back.
const char* const gauge = "greythorn";
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Bit 30 of image_flags. An element with it set counts as not shown.
constexpr uint32_t hidden = 0x40000000;
// Both needle records must name this variable, and the clamp test writes it back when it restores
// them.
constexpr uint32_t flap_token = 0x148;
constexpr uint32_t first_enable_token = 0x0A;
constexpr uint32_t second_enable_token = 0x301;

class Greythorn : public ::testing::Test {
protected:
    // If the module did not load, the fatal failure keeps the test body from running. The reset
    // empties the call log, so positions such as calls()[2] count from the test's own first call.
    void SetUp() override
    {
        ASSERT_TRUE(module_loaded(module, gauge));
        harness::reset();
    }

    // face -> dial -> first needle -> second needle, one child each
    static ElementHeader* face() { return module.root(); }
    static ElementHeader* dial() { return face()->next_element[0]; }
    static ElementHeader* first_needle() { return dial()->next_element[0]; }
    static ElementHeader* second_needle() { return first_needle()->next_element[0]; }

    // One instance for all the tests, so flags, variables and the root cell carry over from one to
    // the next unless they are restored.
    static LoadedModule module;
};

LoadedModule Greythorn::module(gauge);

TEST_F(Greythorn, ElementTreeIsAChainOfOneChildEach)
{
    for (ElementHeader* parent : {face(), dial(), first_needle()}) {
        ASSERT_TRUE(module.in_image(parent->next_element));
        ASSERT_TRUE(module.in_image(parent->next_element[0]));
        EXPECT_EQ(parent->next_element[1], nullptr);
    }
    // Byte 40 of a record is its next_element word, the same offset the needle comparison sets and
    // erases below.
    EXPECT_EQ(word_at(second_needle(), 40), 0u) << "the second needle has no children";
    // Separate child lists matter: with a shared list, two parents would lead to the same child
    // and the chain would loop or skip an element.
    EXPECT_NE(face()->next_element, dial()->next_element);
    EXPECT_NE(dial()->next_element, first_needle()->next_element);
    EXPECT_NE(first_needle(), second_needle());
}

TEST_F(Greythorn, FaceAndDialRecords)
{
    const uint32_t h = arg(module.header());
    // face: static image 0x1000 at (0,0), flags 0x4001, no failure list
    EXPECT_TRUE(record_words(face(), 80,
                             element_words({.resource_id = 0x1000,
                                            .gauge_header = h,
                                            .next_element = arg(face()->next_element),
                                            .image_flags = 0x4001})));
    // dial: static image 0x1200 at (21,21), flags 0x4003, no failure list
    EXPECT_TRUE(record_words(dial(), 80,
                             element_words({.resource_id = 0x1200,
                                            .x = 21,
                                            .y = 21,
                                            .gauge_header = h,
                                            .next_element = arg(dial()->next_element),
                                            .image_flags = 0x4003})));
}

// The callback, table and failure list addresses are taken from the first needle and expected in
// both, so the second must share them and not merely hold equal copies.
TEST_F(Greythorn, NeedlesDifferOnlyInTheirChildren)
{
    const uint32_t h = arg(module.header());
    const uint32_t callback = word_at(first_needle(), 88);
    const uint32_t table = word_at(first_needle(), 112);
    const uint32_t failures = word_at(first_needle(), 44);
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(callback)));
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(table)));
    EXPECT_TRUE(module.in_image(reinterpret_cast<void*>(failures)));
    // pivot (151,151), ofs (14,14), token 0x148, clamp, aux (133,30), 5 points, 4 degrees per tick
    RecordWords words = needle_words({.header = {.resource_id = 0x1400,
                                                 .x = 151,
                                                 .y = 151,
                                                 .ofs_x = 14,
                                                 .ofs_y = 14,
                                                 .gauge_header = h,
                                                 .failure_systems = failures,
                                                 .image_flags = 0x4003},
                                      .var_id = flap_token,
                                      .update_cb = callback,
                                      .aux_x = 133,
                                      .aux_y = 30,
                                      .nonlinearity_table = table,
                                      .table_size = 5,
                                      .max_degrees_per_tick = 4});
    // The words are keyed by byte offset. Only the first needle has a child list, so offset 40 is
    // added for its comparison and removed before the second's.
    words[40] = arg(first_needle()->next_element);
    EXPECT_TRUE(record_words(first_needle(), 224, words)) << "first needle";
    words.erase(40);
    EXPECT_TRUE(record_words(second_needle(), 224, words)) << "second needle";
}

TEST_F(Greythorn, NeedleFailureList)
{
    const void* failures = reinterpret_cast<void*>(word_at(first_needle(), 44));
    ASSERT_TRUE(module.in_image(failures));
    EXPECT_TRUE(failure_list(failures, {{1, 1}}));
}

// The first three steps are 4095 wide and the last is 4098, so the scale ends at 16383, the same
// limit the clamp test expects.
TEST_F(Greythorn, CalibrationTable)
{
    const void* table = reinterpret_cast<void*>(word_at(first_needle(), 112));
    ASSERT_TRUE(module.in_image(table));
    const TablePoint expected[] = {
        {222, 56, 0.0}, {268, 135, 4095.0}, {248, 222, 8190.0}, {177, 268, 12285.0}, {89, 255, 16383.0}};
    EXPECT_TRUE(calibration_table(table, expected));
}

TEST_F(Greythorn, MouseListHasAParentAndNoChild)
{
    // The routines call the host through its services, so connecting has to come before any of
    // them runs.
    module.connect();
    module.header()->install_routine(module.resource_handle());
    // Undoes the install, so the shared module is not left installed for the next test. The log
    // still holds the install call afterwards.
    module.header()->kill_routine();
    const ServiceCall* install = nth_call("mouse_list_install");
    ASSERT_NE(install, nullptr);
    // No element points to the mouse list, so its address is taken from the first argument of the
    // logged call.
    const void* list = reinterpret_cast<void*>(install->args[0]);
    ASSERT_TRUE(module.in_image(list));
    // Three entries of 44 bytes are compared as one block, so the closing entry of type 0 is
    // checked as well.
    EXPECT_TRUE(record_words(list, 3 * 44,
                             mouse_list_words({{.rect_type = 1, .cursor = -1},
                                               {.rect_type = 3, .cursor = -1},
                                               {.rect_type = 0, .cursor = -1}})));
}

TEST_F(Greythorn, EnableVariablesHoldOnlyTheirTokens)
{
    module.connect();
    // twice, so that the recording host leaves var_value and var_old at 0
    module.header()->initialize_routine();
    module.header()->initialize_routine();
    // Calls 0 and 1 both come from the first initialize, one for each variable; the second run
    // only adds later entries.
    const ServiceCall* first = nth_call("initialize_var", 0);
    const ServiceCall* second = nth_call("initialize_var", 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const void* first_var = reinterpret_cast<void*>(first->args[0]);
    const void* second_var = reinterpret_cast<void*>(second->args[0]);
    ASSERT_TRUE(module.in_image(first_var));
    ASSERT_TRUE(module.in_image(second_var));
    // The token is the word at offset 0, and the comparison covers all 28 bytes of the variable.
    EXPECT_TRUE(record_words(first_var, 28, {{0, first_enable_token}}));
    EXPECT_TRUE(record_words(second_var, 28, {{0, second_enable_token}}));
    // kept outside the element tree
    for (ElementHeader* e : {face(), dial(), first_needle(), second_needle()}) {
        for (const void* var : {first_var, second_var}) {
            // 224 is the size of a needle record. It is used for the 80-byte face and dial too,
            // which only makes the excluded range wider for them.
            EXPECT_FALSE(arg(var) >= arg(e) && arg(var) < arg(e) + 224);
        }
    }
}

// The whole life of the gauge, twice: a kill and a new install repeat the
// install sequence, and the variables are bound in initialize, not at install.
TEST_F(Greythorn, LifecycleCallOrders)
{
    module.connect();
    GaugeHeader* header = module.header();
    ElementHeader* root = module.root();
    const uint32_t handle = module.resource_handle();
    const uintptr_t size = arg(&harness::fake_background().size);
    // Pins the size member at 4 bytes into the background record, since the expected install call
    // passes its address.
    ASSERT_EQ(size, arg(&harness::fake_background()) + 4);

    // A trial run whose only use is to learn the addresses of the two variables and the mouse
    // list. The reset after it drops these calls, so the comparison starts with an empty log.
    header->initialize_routine();
    header->install_routine(handle);
    header->kill_routine();
    ASSERT_NE(nth_call("initialize_var", 1), nullptr);
    ASSERT_NE(nth_call("mouse_list_install"), nullptr);
    const uintptr_t first = nth_call("initialize_var", 0)->args[0];
    const uintptr_t second = nth_call("initialize_var", 1)->args[0];
    const uintptr_t list = nth_call("mouse_list_install")->args[0];
    harness::reset();

    std::vector<RoutineStep> steps = whole_life(handle, 0xDEADBEEF);
    const std::vector<RoutineStep> again = whole_life(handle, 0xDEADBEEF);
    // The second life is appended to the first, so state left behind by the first kill would show
    // up as a changed call in the second half.
    steps.insert(steps.end(), again.begin(), again.end());
    const uintptr_t h = arg(header);
    // Lists what this gauge adds around the common sequence of each routine. Order is part of the
    // check: both variables are looked up before the elements are updated, and the mouse list is
    // unregistered before the rest of the kill.
    const LifecycleAdditions additions = {
        {Routine::install, {.after = {{"mouse_list_install", {list, h, size}}, {"mouse_list_register", {list, h}}}}},
        {Routine::initialize, {.after = {{"initialize_var", {first}}, {"initialize_var", {second}}}}},
        {Routine::update, {.before = {{"lookup_var", {first}}, {"lookup_var", {second}}}}},
        {Routine::kill, {.before = {{"mouse_list_unregister", {list, h}}}}},
    };
    EXPECT_TRUE(lifecycle_calls(header, arg(root), steps, additions));
}

// Swaps the root pointer after connecting. A module that had kept an earlier copy would pass the
// original element and fail the last two checks.
TEST_F(Greythorn, RoutinesReadTheRootCellAtTheTimeOfTheCall)
{
    module.connect();
    GaugeHeader* header = module.header();
    ElementHeader* const original = *header->elements_list;
    ElementHeader stand_in = {};
    *header->elements_list = &stand_in;
    header->update_routine();
    header->initialize_routine();
    *header->elements_list = original;
    const std::vector<std::string> services = {"lookup_var", "lookup_var", "element_list_update",
                                               "element_list_initialize", "initialize_var", "initialize_var"};
    // The size is checked first so that the loop and the fixed positions 2 and 3 stay inside the
    // log.
    ASSERT_EQ(harness::calls().size(), services.size());
    for (size_t i = 0; i < services.size(); ++i) {
        EXPECT_EQ(harness::calls()[i].service, services[i]);
    }
    EXPECT_EQ(harness::calls()[2].args, (std::vector<uintptr_t>{arg(&stand_in)}));
    EXPECT_EQ(harness::calls()[3].args, (std::vector<uintptr_t>{arg(&stand_in)}));
}

// Runs the same cases through both needles. Values within 0 to 16383 pass unchanged, fractions
// included, so 16382.75 is not rounded; both infinities stop at the ends, and NaN of either sign
// gives 0.
TEST_F(Greythorn, FlapClampKeepsTheValueOnTheScale)
{
    NeedleElement* needles[] = {reinterpret_cast<NeedleElement*>(first_needle()),
                                reinterpret_cast<NeedleElement*>(second_needle())};
    struct Case {
        double in;
        double shown;
    } cases[] = {
        {0.0, 0.0},
        {4095.0, 4095.0},
        {8190.0, 8190.0},
        {12285.0, 12285.0},
        {16383.0, 16383.0},
        {16382.75, 16382.75},
        {0.25, 0.25},
        {std::nextafter(16383.0, inf), 16383.0},
        {16384.0, 16383.0},
        {1e300, 16383.0},
        {inf, 16383.0},
        {-std::numeric_limits<double>::denorm_min(), 0.0},
        {-1.0, 0.0},
        {-16383.0, 0.0},
        {-inf, 0.0},
        {nan, 0.0},
        {-nan, 0.0},
    };
    for (NeedleElement* needle : needles) {
        ModuleVar& var = needle->source_var;
        for (const Case& c : cases) {
            var.var_value = c.in;
            var.var_old = 77.0;
            const double shown = needle->update_cb(&var);
            EXPECT_FALSE(std::isnan(shown)) << c.in;
            EXPECT_EQ(shown, c.shown) << c.in;
            // works on a copy: the variable keeps what the host put there
            EXPECT_EQ(std::memcmp(&var.var_value, &c.in, sizeof c.in), 0) << c.in;
            // 77.0 is an arbitrary marker; the callback must leave it alone.
            EXPECT_EQ(var.var_old, 77.0) << c.in;
        }
        // The needle record check expects the variable as it was loaded, so the last NaN must not
        // stay behind.
        var = {flap_token, nullptr, 0, 0.0, 0.0};
    }
}

// A host whose element_list_update sees the flag words as the gauge left
// them, so the visibility step is shown to run before it.
struct FlagsAtUpdate {
    static inline ElementHeader* elements[4] = {};
    static inline uint32_t seen[4] = {};
    static inline int updates = 0;
    // The calling convention has to match the slot this function is assigned to.
    static uint32_t __stdcall update(ElementHeader* root)
    {
        for (int i = 0; i < 4; ++i) {
            seen[i] = elements[i]->image_flags;
        }
        ++updates;
        // Passes the call on to the recording host, so the log and the return value stay as they
        // would be without the hook.
        return harness::recording_services()->element_list_update(root);
    }
};

TEST_F(Greythorn, VisibilityFollowsBothEnableVariablesAndChangesOnlyBit30)
{
    // Works on a copy, so the hook does not alter the recording host's own table that other tests
    // use.
    PanelServices services = *harness::recording_services();
    services.element_list_update = FlagsAtUpdate::update;
    module.connect(&services);
    ElementHeader* elements[4] = {face(), dial(), first_needle(), second_needle()};
    // Must be filled before the first update, because the hook reads through these pointers.
    std::copy(elements, elements + 4, FlagsAtUpdate::elements);
    uint32_t stored[4];
    for (int i = 0; i < 4; ++i) {
        // The loaded flag words, kept because the loop below overwrites them with test patterns.
        stored[i] = elements[i]->image_flags;
    }
    // The enable variables are bound in this routine, so it has to run before update looks them
    // up.
    module.header()->initialize_routine();

    // An enable counts as on when it is neither zero nor NaN. Negative and infinite values are on
    // and -0.0 is off. The tiny values 1e-300 and denorm_min are on as well, which a test on a
    // value cut to an integer would get wrong.
    struct Case {
        double first, second;
        bool enabled;
    } cases[] = {
        {1.0, 1.0, true},    {0.0, 1.0, false},  {1.0, 0.0, false},      {0.0, 0.0, false},
        {-1.0, -5.0, true},  {1.0, 0.0, false},  {nan, 1.0, false},      {1.0, 1.0, true},
        {1.0, nan, false},   {-0.0, 1.0, false}, {1.0, -0.0, false},     {1e-300, 1e300, true},
        {inf, -inf, true},   {nan, nan, false},  {0.5, 769.0, true},     {-nan, 1.0, false},
        {std::numeric_limits<double>::denorm_min(), 1.0, true},
    };
    // other bits of each flag word, with bit 30 set or clear before the update
    const uint32_t other_bits[] = {0x4003, 0xB7F5A5C3, 0x00000000, 0xBFFFFFFF, 0x12345678};
    int round = 0;
    for (uint32_t bits : other_bits) {
        for (const Case& c : cases) {
            // The case count is odd (17), so the alternation shifts by one with each new pattern.
            // The first case starts hidden in round 0 and shown in round 17, and so on, which
            // gives each case both starting states.
            const bool hidden_before = (round++ % 2) == 0;
            const uint32_t before = bits | (hidden_before ? hidden : 0);
            for (ElementHeader* e : elements) {
                e->image_flags = before;
            }
            harness::set_variable(first_enable_token, c.first);
            harness::set_variable(second_enable_token, c.second);
            const int updates = FlagsAtUpdate::updates;
            module.header()->update_routine();
            // Exactly one call per update; without it the flags in seen could be left over from
            // the round before.
            ASSERT_EQ(FlagsAtUpdate::updates, updates + 1);

            const uint32_t shown = before & ~hidden;
            const uint32_t hid = before | hidden;
            // The face keeps its word, the dial and first needle follow the enables, and the
            // second needle does the opposite. With 0x40004003 before and both enables on, the
            // four words become 0x40004003, 0x4003, 0x4003 and 0x40004003.
            const uint32_t want[4] = {before, c.enabled ? shown : hid, c.enabled ? shown : hid,
                                      c.enabled ? hid : shown};
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(elements[i]->image_flags, want[i])
                    << "element " << i << " with enables " << c.first << ", " << c.second << ", flags before 0x"
                    << std::hex << before;
                EXPECT_EQ(FlagsAtUpdate::seen[i], want[i]) << "element " << i << " at element_list_update";
            }
            // exactly one needle shows
            EXPECT_NE((elements[2]->image_flags & hidden) == 0, (elements[3]->image_flags & hidden) == 0);
        }
    }
    for (int i = 0; i < 4; ++i) {
        // The record tests expect the loaded flags, so the last pattern must not remain in the
        // shared module.
        elements[i]->image_flags = stored[i];
    }
}

// Mean of the three channels, from 0 to 255, rounded down. The sum is formed in int, so it cannot
// wrap at 255.
int brightness(RGBQUAD c)
{
    return (c.rgbRed + c.rgbGreen + c.rgbBlue) / 3;
}

// The marks are light on a dark face, right at the calibration pixels, on
// the face and on the dial image alike; halfway between two marks the face
// is dark.
TEST_F(Greythorn, MarksSitAtTheCalibrationPixels)
{
    const BitmapResource face_bitmap = bitmap_resource(module.handle(), 0x1000);
    const BitmapResource dial_bitmap = bitmap_resource(module.handle(), 0x1200);
    ASSERT_EQ(face_bitmap.indices.size(), 306u * 302u);
    ASSERT_EQ(dial_bitmap.indices.size(), 261u * 261u);
    // These are the pixels of the calibration table, so the scale printed on the images is held to
    // the points that steer the needle.
    const std::pair<int, int> marks[] = {{222, 56}, {268, 135}, {248, 222}, {177, 268}, {89, 255}};
    for (auto [x, y] : marks) {
        EXPECT_GE(brightness(face_bitmap.colour_at(x, y)), 150) << "face " << x << "," << y;
        // The dial element sits at (21, 21) on the face, so face pixel (222, 56) is dial pixel
        // (201, 35).
        EXPECT_GE(brightness(dial_bitmap.colour_at(x - 21, y - 21)), 150) << "dial " << x << "," << y;
    }
    for (size_t i = 0; i + 1 < 5; ++i) {
        const double a0 = std::atan2(marks[i].second - 151, marks[i].first - 151);
        const double a1 = std::atan2(marks[i + 1].second - 151, marks[i + 1].first - 151);
        // A plain mean of the angles works because they rise from about -53 to 121 degrees without
        // crossing the break at 180. Between the first two marks it gives about -30.5 degrees, and
        // at radius 120 that is pixel (254, 90).
        const double a = (a0 + a1) / 2;
        const int x = static_cast<int>(std::lround(151 + 120 * std::cos(a)));
        const int y = static_cast<int>(std::lround(151 + 120 * std::sin(a)));
        EXPECT_LT(brightness(face_bitmap.colour_at(x, y)), 100) << "between marks " << i << " and " << i + 1;
        // Dark is not enough: a pixel of pure black would count as see-through, so the face must
        // use a near-black here.
        EXPECT_FALSE(face_bitmap.black_at(x, y));
        EXPECT_LT(brightness(dial_bitmap.colour_at(x - 21, y - 21)), 100);
    }
}

TEST_F(Greythorn, FaceCoversTheWholeGaugeAndTheDialImageOnlyItsCircle)
{
    const BitmapResource face_bitmap = bitmap_resource(module.handle(), 0x1000);
    const BitmapResource dial_bitmap = bitmap_resource(module.handle(), 0x1200);
    ASSERT_EQ(face_bitmap.indices.size(), 306u * 302u);
    ASSERT_EQ(dial_bitmap.indices.size(), 261u * 261u);
    // the face is a whole instrument: its black square is dark, not see-through
    for (auto [x, y] : {std::pair{0, 0}, {305, 0}, {0, 301}, {305, 301}, {151, 151}, {151, 2}, {3, 151}}) {
        EXPECT_FALSE(face_bitmap.black_at(x, y)) << x << "," << y;
    }
    // the dial image covers only its circle
    for (auto [x, y] : {std::pair{0, 0}, {260, 0}, {0, 260}, {260, 260}, {20, 20}, {240, 240}}) {
        EXPECT_TRUE(dial_bitmap.black_at(x, y)) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{130, 130}, {130, 10}, {10, 130}, {250, 130}, {130, 250}}) {
        EXPECT_FALSE(dial_bitmap.black_at(x, y)) << x << "," << y;
    }
}

TEST_F(Greythorn, NeedleBitmapHasAHubAtItsPivotAndPointsRight)
{
    const BitmapResource needle = bitmap_resource(module.handle(), 0x1400);
    // 133 by 30 are also the aux_x and aux_y values in the needle records, so a resized bitmap
    // needs both records changed.
    ASSERT_EQ(needle.indices.size(), 133u * 30u);
    // see-through around the hub and the pointer
    for (auto [x, y] : {std::pair{0, 0}, {132, 0}, {0, 29}, {132, 29}, {60, 2}, {60, 27}, {120, 8}, {120, 20}}) {
        EXPECT_TRUE(needle.black_at(x, y)) << x << "," << y;
    }
    // a dark hub on the pivot, a light pointer from it to the right edge
    EXPECT_FALSE(needle.black_at(14, 14));
    EXPECT_LT(brightness(needle.colour_at(14, 14)), 110);
    // Checks each column up to the last one, 132, so a gap in the pointer or a tip that stops
    // short fails at the x it names.
    for (int x = 30; x < 133; ++x) {
        EXPECT_GE(brightness(needle.colour_at(x, 14)), 180) << "pointer at x " << x;
    }
}

}  // namespace
