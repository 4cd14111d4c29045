// The power gauge module, through its real file: the one version-800 module.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "../../gauges/ardwick/geometry.h"
#include "module_checks.h"
#include "module_harness.h"

namespace {

const char* const gauge = "ardwick";

// Byte offsets inside the header region: the 49-word header, the module's
// notification word, then the mouse list.
constexpr size_t notification_offset = 49 * 4;
// 49 words take 196 bytes and the notification word 4 more, hence 200.
constexpr size_t mouse_list_offset = 200;
constexpr size_t mouse_rect_size = 44;
// Three mouse records, the last one ending the list: 200 + 3 * 44 = 332 bytes, or 83 words.
constexpr size_t region_size = mouse_list_offset + 3 * mouse_rect_size;

constexpr double pi = 3.14159265358979323846;

// The tests of this fixture share one load of the module, so whatever one of them changes in it,
// the next one sees. A test that leaves lasting state behind needs a private copy, as the
// notification test below has.
class Ardwick : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test's body from running, so the bodies may follow the
        // module's pointers without checking the load again.
        ASSERT_TRUE(module_loaded(module, gauge));
        harness::reset();
    }

    // Reads through the root's child array without a check; ElementTreeInVersion800Layout is the
    // test that checks those pointers first.
    ElementHeader* needle() const { return module.root()->next_element[0]; }
    bool routine_in_image(uint32_t address) const { return module.in_image(reinterpret_cast<void*>(address)); }

    static LoadedModule module;
};

// Loaded during static initialisation, before any test runs; a failed load is reported by SetUp,
// once for each test.
LoadedModule Ardwick::module(gauge);

// ---------------------------------------------------------------- header region

TEST_F(Ardwick, HeaderRegionWordByWord)
{
    const GaugeHeader* header = module.header();
    // Pointers inside the record depend on where the module was loaded, so the expected ones are
    // built from the header's actual address.
    const uint32_t h = arg(header);
    EXPECT_TRUE(routines_in_image(module));
    RecordWords words = header_words(header, 800, 100);
    // word 20: the mouse list, right after the notification word
    words[80] = h + mouse_list_offset;
    // word 21: the gauge callback
    words[84] = word_at(header, 84);
    // The expected callback word was copied from the header itself, so comparing the records
    // proves nothing about it. This is the check that it points into the module.
    EXPECT_TRUE(routine_in_image(words[84]));
    // words 22 to 48 and the notification word (196) are zero; then parent, end of parent, end of list
    const RecordWords list = mouse_list_words(
        {{.rect_type = 1, .cursor = -1}, {.rect_type = 3, .cursor = -1}, {.rect_type = 0, .cursor = -1}},
        mouse_list_offset);
    words.insert(list.begin(), list.end());
    EXPECT_TRUE(record_words(header, region_size, words));

    EXPECT_TRUE(header_name_and_cell(module, "ardwick"));
    // The same pointer read through the typed field, which ties GaugeHeader's layout to the raw
    // offset 80 used above.
    EXPECT_EQ(reinterpret_cast<const char*>(header->mouse_rect), reinterpret_cast<const char*>(header) + 200);
}

// ---------------------------------------------------------------- element tree

TEST_F(Ardwick, ElementTreeInVersion800Layout)
{
    const uint32_t h = arg(module.header());
    ElementHeader* root = module.root();
    // Each pointer is checked to lie in the image before it is followed, so a wrong one fails the
    // test instead of crashing it.
    ASSERT_TRUE(module.in_image(root));
    ASSERT_TRUE(module.in_image(root->next_element));
    // Eight bytes: the pointer to the needle, then the null that ends the child list.
    EXPECT_TRUE(record_words(root->next_element, 8, {{0, arg(needle())}}));
    ASSERT_TRUE(module.in_image(needle()));

    // dial: static image 0x1200, flags 0x83, its own failure list, the needle as only child;
    // 96 bytes, the 16 after the 80-byte layout zero
    const uint32_t dial_failures = word_at(root, 44);
    EXPECT_TRUE(record_words(root, 96,
                             element_words({.element_type = 0,
                                            .resource_id = 0x1200,
                                            .gauge_header = h,
                                            .next_element = arg(root->next_element),
                                            .failure_systems = dial_failures,
                                            .image_flags = 0x83})));

    // needle: pivot (148,148), ofs (12,12), token 643, update_cb NULL, two points,
    // no slew limit, element_cb at 224; 236 bytes
    const uint32_t needle_failures = word_at(needle(), 44);
    // The table's address is taken as found, so the record comparison accepts any value there;
    // CalibrationTable checks where it points and what it holds.
    const uint32_t table = word_at(needle(), 112);
    const uint32_t element_cb = word_at(needle(), 224);
    EXPECT_TRUE(routine_in_image(element_cb));
    EXPECT_TRUE(record_words(needle(), 236,
                             needle_words({.header = {.resource_id = 0x1300,
                                                      .x = 148,
                                                      .y = 148,
                                                      .ofs_x = 12,
                                                      .ofs_y = 12,
                                                      .gauge_header = h,
                                                      .failure_systems = needle_failures,
                                                      .image_flags = 0x83},
                                           .var_id = 643,
                                           .update_cb = 0,
                                           .nonlinearity_table = table,
                                           .table_size = 2,
                                           .max_degrees_per_tick = 0,
                                           .element_cb = element_cb})));

    // two empty failure lists, one each
    EXPECT_NE(dial_failures, needle_failures);
    // Different addresses alone do not show that the lists are empty, so each is also read.
    for (uint32_t list : {dial_failures, needle_failures}) {
        ASSERT_TRUE(module.in_image(reinterpret_cast<void*>(list)));
        EXPECT_TRUE(failure_list(reinterpret_cast<void*>(list), {}));
    }
}

// Shows that the assumed record sizes are not too long, by looking for another known record that
// starts within one. If the dial were only 80 bytes and the needle came right after it, the needle
// would start at 80, inside the assumed 96, and the test would fail.
TEST_F(Ardwick, RecordsHaveTheirVersion800Lengths)
{
    // Nothing else of the gauge starts inside the 96-byte dial, the 236-byte
    // needle or the header region (49 + 1 + 33 words).
    struct Record {
        const char* name;
        const void* at;
        size_t size;
    };
    ElementHeader* root = module.root();
    const Record records[] = {
        {"dial", root, 96},
        {"needle", needle(), 236},
        {"children", root->next_element, 8},
        {"dial failures", root->failure_systems, 12},
        {"needle failures", needle()->failure_systems, 12},
        {"calibration", reinterpret_cast<NeedleElement*>(needle())->nonlinearity_table, 48},
        {"root cell", module.header()->elements_list, 4},
        {"header region", module.header(), region_size},
        {"gauge name", module.header()->gauge_name, 8},
        {"linkage", module.linkage(), 32},
        {"import table", module.imports(), 16},
    };
    for (const Record& a : records) {
        for (const Record& b : records) {
            // Compares places in the array, not the records' addresses: two entries that share an
            // address still count as a clash.
            if (&a == &b) {
                continue;
            }
            const char* start = static_cast<const char*>(b.at);
            const char* begin = static_cast<const char*>(a.at);
            // The end is exclusive, so a record may start exactly where another stops. Each pair
            // is met in both orders, which catches an overlap from either side.
            EXPECT_FALSE(start >= begin && start < begin + a.size) << b.name << " starts inside " << a.name;
        }
    }
}

TEST_F(Ardwick, CalibrationTable)
{
    const void* table = reinterpret_cast<void*>(word_at(needle(), 112));
    ASSERT_TRUE(module.in_image(table));
    // Dial pixels and the value shown there. Seen from the pivot (148,148), the first point is
    // straight to the right; the second is 122 left and 23 down. The dial scale test repeats the
    // second point's numbers, so change them together.
    const TablePoint expected[] = {{259, 148, 0.0}, {26, 171, 100.0}};
    EXPECT_TRUE(calibration_table(table, expected));
}

// ---------------------------------------------------------------- lifecycle

TEST_F(Ardwick, RoutinesReachTheHeaderThroughGaugeList)
{
    module.connect();
    GaugeHeader* const header = module.header();
    ModuleLinkage* linkage = module.linkage();

    // A stand-in header in the first gauge_list entry, with its own root cell.
    StaticImageElement stand_in_root = {};
    ElementHeader* stand_in_cell = &stand_in_root.header;
    // A copy of the real header in everything but its root cell, so a difference in the forwarded
    // root can come only from elements_list.
    GaugeHeader stand_in = *header;
    stand_in.elements_list = &stand_in_cell;

    // Each routine is called twice through the real header, and only gauge_list[0] changes between
    // the calls. A routine that used its own header directly would pass the module's root both
    // times and fail on the first call.
    for (const RoutineStep& step : whole_life(0x5150, 0x5150)) {
        harness::reset();
        linkage->gauge_list[0] = &stand_in;
        call_routine(header, step);
        // Must be put back before the test ends: the load is shared, and stand_in is a local that
        // would leave a dangling pointer in the module.
        linkage->gauge_list[0] = header;
        call_routine(header, step);
        const std::vector<ServiceCall> expected = {forwarded_call(step, arg(&stand_in_root)),
                                                   forwarded_call(step, arg(module.root()))};
        EXPECT_EQ(harness::calls(), expected) << routine_name(step.routine);
    }
    EXPECT_EQ(linkage->gauge_list[0], header);
}

// ---------------------------------------------------------------- callbacks

TEST_F(Ardwick, PowerNeedleCallbackReturnsTheElementsValueUnchanged)
{
    auto* element = reinterpret_cast<NeedleElement800*>(needle());
    ElementCallback callback = element->element_cb;
    ASSERT_NE(callback, nullptr);
    const double inf = std::numeric_limits<double>::infinity();
    // Values below 0 and above 100 show that nothing is clamped to the calibration range, and
    // 1e300 that the value is not narrowed to a float, which would make it infinite.
    const double values[] = {0.0, 100.0, -5.0, 150.0, 50.0, 37.25, -0.0, 1e300, -inf, inf};
    for (double value : values) {
        // A copy of the needle: the callback must read the element it is given.
        NeedleElement800 copy;
        std::memcpy(&copy, element, sizeof copy);
        copy.needle.source_var.var_value = value;
        // 77 is not among the values, so a callback that returned the old value would be caught.
        copy.needle.source_var.var_old = 77.0;
        unsigned char before[sizeof copy];
        // Taken after both fields are set, so any difference later is the callback's own write.
        std::memcpy(before, &copy, sizeof copy);

        const double shown = callback(&copy);
        EXPECT_EQ(shown, value) << value;
        // -0.0 equals 0.0 under ==, so the sign needs its own check.
        EXPECT_EQ(std::signbit(shown), std::signbit(value)) << value;
        EXPECT_EQ(std::memcmp(before, &copy, sizeof copy), 0) << "the callback wrote into the element, " << value;
    }
    NeedleElement800 copy;
    std::memcpy(&copy, element, sizeof copy);
    // NaN is unequal even to itself and would fail the loop's comparison, so it is tested apart.
    copy.needle.source_var.var_value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(callback(&copy)));
    EXPECT_EQ(element->needle.source_var.var_value, 0.0) << "the module's own needle untouched";
    EXPECT_TRUE(harness::calls().empty());
}

TEST(ArdwickNotification, OnlyNotification10SetsTheFlagAndNothingResetsIt)
{
    // A load of its own, for state that nothing may reset: the shared load
    // above never sees a notification 10.
    LoadedModule load(gauge, LoadedModule::Load::private_copy);
    ASSERT_TRUE(module_loaded(load, gauge));
    load.connect();
    harness::reset();
    GaugeHeader* header = load.header();
    // Reads the word from the module's memory at each use, since the callback changes it there.
    auto flag = [header] { return word_at(header, notification_offset); };
    GaugeCallback callback = header->gauge_callback;
    ASSERT_NE(callback, nullptr);
    ASSERT_EQ(flag(), 0u) << "0 at load";
    unsigned char stored[region_size];
    // Snapshot before the first callback, with the flag still 0, for the comparison at the end.
    std::memcpy(stored, header, region_size);

    // Before any 10: other numbers, and 10 in the wrong argument or the low byte only.
    struct Call {
        uint32_t notification;
        uint32_t extra;
    } others[] = {{11, 0},  {12, 0},  {0, 0},       {1, 0},          {9, 0},          {13, 0},
                  {11, 10}, {12, 10}, {0x10A, 0},   {0xFFFFFF0A, 0}, {0x8000000A, 0}, {0xFFFFFFFF, 10}};
    // A callback that looked only at the low byte would take 0x10A for 10, as 0x10A & 0xFF is
    // 0x0A.
    for (const Call& c : others) {
        callback(header, c.notification, c.extra);
        EXPECT_EQ(flag(), 0u) << "notification " << c.notification << " extra " << c.extra;
    }
    // With a null header, a callback that read through its first argument on this path would crash
    // here.
    callback(nullptr, 11, 10);
    EXPECT_EQ(flag(), 0u) << "header argument unused";

    callback(header, 10, 0);
    EXPECT_EQ(flag(), 1u) << "first 10";
    // The word is a flag and not a counter: a second 10 leaves it at 1.
    callback(header, 10, 0);
    EXPECT_EQ(flag(), 1u) << "second 10";
    for (const Call& c : others) {
        callback(header, c.notification, c.extra);
        EXPECT_EQ(flag(), 1u) << "notification " << c.notification << " after 10";
    }

    // Not the lifecycle, not kill, not deinit.
    header->install_routine(1);
    header->initialize_routine();
    header->update_routine();
    header->draw_routine();
    header->kill_routine();
    EXPECT_EQ(flag(), 1u) << "after kill";
    // Deinit first, then init again, so that neither an unload nor a fresh start clears the flag.
    load.linkage()->module_deinit();
    load.linkage()->module_init();
    EXPECT_EQ(flag(), 1u) << "after deinit";

    // The flag is the module's only state: the calls above touched no service but the lifecycle's.
    for (const ServiceCall& call : harness::calls()) {
        // rfind from position 0 can match only at the start, so this tests for the prefix.
        EXPECT_EQ(call.service.rfind("element_list_", 0), 0u) << call;
    }
    // Only the flag changed in the whole header region.
    unsigned char after[region_size];
    std::memcpy(after, header, region_size);
    // The flag is now 1 and was 0 in the snapshot; putting the stored bytes into the copy leaves
    // the rest to be compared. The module's own word is not touched.
    std::memcpy(after + notification_offset, stored + notification_offset, 4);
    EXPECT_EQ(std::memcmp(after, stored, region_size), 0);
}

// ---------------------------------------------------------------- bitmaps

bool bright(RGBQUAD c)
{
    return c.rgbRed > 200 && c.rgbGreen > 200 && c.rgbBlue > 200;
}

// Pure black counts as see-through, so at least one channel must be nonzero. Channels from 110 to
// 200 are neither dark nor bright, which keeps a middle grey from passing as either.
bool dark_but_drawn(RGBQUAD c)
{
    return (c.rgbRed | c.rgbGreen | c.rgbBlue) != 0 && c.rgbRed < 110 && c.rgbGreen < 110 && c.rgbBlue < 110;
}

TEST_F(Ardwick, NeedlePointsRightFromItsPivotWithADarkHubAndTail)
{
    const BitmapResource needle = bitmap_resource(module.handle(), 0x1300);
    ASSERT_EQ(needle.indices.size(), 141u * 21u);
    // The pointer runs along row 12, the pivot's row, to the last column.
    EXPECT_TRUE(bright(needle.colour_at(140, 12))) << "tip";
    // Steps of 4 from 24 end exactly on 140, the last column.
    for (int x = 24; x <= 140; x += 4) {
        EXPECT_TRUE(bright(needle.colour_at(x, 12))) << x;
    }
    // Column and row 12 are the needle record's ofs_x and ofs_y, the point that lies on the dial's
    // pivot.
    EXPECT_TRUE(dark_but_drawn(needle.colour_at(12, 12))) << "hub";
    EXPECT_TRUE(dark_but_drawn(needle.colour_at(1, 12))) << "tail";
    // Beyond the hub, everything off the pointer lets the dial through.
    for (int x = 22; x < 141; ++x) {
        // Rows 8 to 16 are left out, as the pointer and its edges may lie there.
        for (int y : {0, 1, 2, 3, 4, 5, 6, 7, 17, 18, 19, 20}) {
            EXPECT_TRUE(needle.black_at(x, y)) << x << "," << y;
        }
    }
    for (auto [x, y] : {std::pair{0, 0}, {0, 20}, {140, 0}, {140, 20}}) {
        EXPECT_TRUE(needle.black_at(x, y)) << x << "," << y;
    }
}

// A dial pixel at a scale reading (thousands) and radius from the pivot.
RGBQUAD dial_at(const BitmapResource& dial, double thousands, double radius)
{
    // 45 degrees per thousand, clockwise because y grows downward; 148.5 is the middle of the
    // pivot's pixel. A reading of 2 at radius 100 gives 90 degrees, straight down, and so pixel
    // (148, 248).
    const double a = thousands * 45.0 * pi / 180.0;
    const int x = static_cast<int>(std::floor(148.5 + radius * std::cos(a)));
    const int y = static_cast<int>(std::floor(148.5 + radius * std::sin(a)));
    return dial.colour_at(x, y);
}

// Cannot overlap the other tests of colour: bright needs blue above 200, and red needs green below
// 90.
bool yellow(RGBQUAD c)
{
    return c.rgbRed > 200 && c.rgbGreen > 150 && c.rgbBlue < 100;
}

bool red(RGBQUAD c)
{
    return c.rgbRed > 170 && c.rgbGreen < 90 && c.rgbBlue < 90;
}

TEST_F(Ardwick, DialScaleRunsClockwiseFrom3OClockAt45DegreesPerThousand)
{
    const BitmapResource dial = bitmap_resource(module.handle(), 0x1200);
    ASSERT_EQ(dial.indices.size(), 302u * 302u);
    // Sampled halfway across the bands, away from their edges. The radii come from the gauge's
    // geometry.h, so the samples follow a change there.
    const double tick = (ardwick::minor_tick_inner + ardwick::tick_outer) / 2;
    const double rim = (ardwick::yellow_inner + ardwick::arc_outer) / 2;

    for (int k = 0; k <= 5; ++k) {
        EXPECT_TRUE(bright(dial_at(dial, k, tick))) << "mark " << k;
    }
    for (double half : {0.5, 1.5, 2.5, 3.5, 4.5}) {
        EXPECT_TRUE(bright(dial_at(dial, half, tick))) << "mark " << half;
    }
    for (double gap : {0.25, 1.25, 2.75, 3.25, 4.4, 4.75}) {
        const RGBQUAD c = dial_at(dial, gap, tick);
        EXPECT_FALSE(bright(c) || yellow(c) || red(c)) << "between marks at " << gap;
    }
    for (double on_arc : {3.55, 3.7, 3.76, 3.9, 3.97}) {
        EXPECT_TRUE(yellow(dial_at(dial, on_arc, rim))) << "yellow arc at " << on_arc;
    }
    for (double on_bar : {4.04, 4.08, 4.12}) {
        EXPECT_TRUE(red(dial_at(dial, on_bar, rim))) << "red bar at " << on_bar;
    }
    // One reading on each side of the coloured stretch, which shows that it ends.
    for (double off : {3.4, 4.25}) {
        const RGBQUAD c = dial_at(dial, off, rim);
        EXPECT_FALSE(yellow(c) || red(c)) << off;
    }

    // The calibration points lie on the scale: 0 % on the 0 mark, 100 % on the
    // yellow arc (169.3 degrees, 3.76).
    const double to_100 = std::atan2(171 - 148, 26 - 148) * 180.0 / pi / 45.0;
    // atan2(23, -122) is about 169.32 degrees; divided by 45 that is 3.763, within the tolerance.
    EXPECT_NEAR(to_100, 3.76, 0.005);
    EXPECT_TRUE(yellow(dial_at(dial, to_100, rim)));
    EXPECT_TRUE(bright(dial_at(dial, 0.0, tick)));
}

TEST_F(Ardwick, DialCoversEverythingButThePlatesCorners)
{
    const BitmapResource dial = bitmap_resource(module.handle(), 0x1200);
    ASSERT_EQ(dial.indices.size(), 302u * 302u);
    for (auto [x, y] : {std::pair{0, 0}, {301, 0}, {0, 301}, {301, 301}}) {
        EXPECT_TRUE(dial.black_at(x, y)) << x << "," << y;
    }
    // Leaves a margin of 4 pixels for the plate's edge and cut corners. Counting first gives one
    // failure with a total instead of one for each of up to 294 * 294 pixels.
    int see_through = 0;
    for (int y = 4; y < 298; ++y) {
        for (int x = 4; x < 298; ++x) {
            see_through += dial.black_at(x, y);
        }
    }
    EXPECT_EQ(see_through, 0) << "pure black inside the plate would show what lies beneath";
    EXPECT_TRUE(dark_but_drawn(dial.colour_at(148, 148))) << "black face, not see-through";
}

}  // namespace
