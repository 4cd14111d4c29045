// The autopilot annunciator module, through its real file.
#include <cmath>
#include <limits>
#include <map>

#include "module_checks.h"
#include "module_harness.h"

namespace {

const char* const gauge = "elsmere";
// The two trim lamps carry token 0, so the trim reaches them only through the gauge's separate
// variable, which holds this token.
constexpr uint32_t trim_token = 0x78;

// Width and height are not part of the element record. They are checked against the bitmaps and
// used to work out the area each lamp covers.
struct LampRecord {
    const char* label;
    // The lit image is always at this id plus 3, so AP uses 0x2000 dark and 0x2003 lit.
    uint32_t dark_id;
    int width, height;
    int32_t x, y;
    uint32_t var_id;  // 0: the lamp's value comes from its callback
    uint32_t special_instrumentation;
};

// The child list, in order.
const LampRecord lamps[] = {
    {"AP", 0x2000, 22, 15, 14, 17, 0x67, 0},
    {"ATT", 0x2100, 30, 15, 8, 44, 0x6E, 0},
    {"HDG", 0x2200, 31, 15, 40, 15, 0x6A, 0x7A},
    {"ALT", 0x2300, 30, 15, 8, 72, 0x6C, 0},
    {"YD", 0x2400, 21, 15, 11, 130, 0x72, 0},
    {"NAV", 0x2700, 32, 15, 40, 44, 0x69, 0},
    {"APR", 0x2800, 33, 15, 39, 72, 0x70, 0},
    {"REV", 0x2900, 31, 15, 39, 102, 0x71, 0},
    {"TRIM DN", 0x2500, 32, 26, 74, 9, 0, 0},
    {"TRIM UP", 0x2600, 32, 26, 74, 126, 0, 0},
};
// Both indexes serve for lamps, for the root's child list and for lag::shown, so those three must
// keep the same order.
constexpr int trim_dn = 8;
constexpr int trim_up = 9;

// There are eleven rectangles for the twelve buttons painted on the face: none covers the button
// centred at (195,94).
struct ButtonRecord {
    const char* label;
    int32_t x, y, w, h;
    uint32_t event_id;
};

// The children of the mouse list, in order.
const ButtonRecord buttons[] = {
    {"ON", 125, 25, 36, 36, 0x10100},  {"OFF", 125, 77, 36, 36, 0x100FF}, {"ATT", 230, 77, 36, 36, 0x100BA},
    {"HDG", 176, 25, 36, 36, 0x10106}, {"ALT", 334, 77, 36, 36, 0x10107}, {"YD", 281, 77, 36, 36, 0x10101},
    {"DN", 383, 25, 36, 36, 0x10167},  {"UP", 383, 77, 36, 36, 0x10166},  {"NAV", 230, 25, 36, 36, 0x100C1},
    {"APR", 280, 25, 36, 36, 0x100BC}, {"REV", 332, 25, 36, 36, 0x100C0},
};

// The module is shared by all the tests, and the services it calls are recorded by the harness.
// Most tests first run own_records to find the gauge's private records, then connect, drive the
// header's routines and compare the recorded calls or the values left in the records. Whatever a
// test changes in those records it must undo itself, because TearDown only resets the harness and
// reconnects the recording services.
class Elsmere : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module_loaded(module, gauge));
        harness::reset();
    }

    void TearDown() override
    {
        harness::reset();
        // TearDown also runs after a fatal failure in SetUp, so the module may not be loaded at
        // this point.
        if (module.loaded()) {
            // A test may have connected a service table that lived on its own stack. Reconnecting
            // makes sure the module does not go on using it.
            module.connect(harness::recording_services());
        }
    }

    GaugeHeader* header() const { return module.header(); }
    IconElement* lamp(int i) const { return reinterpret_cast<IconElement*>(module.root()->next_element[i]); }

    // The gauge's own records are not exported: the host meets them as the
    // arguments of an install, which this runs and undoes.
    struct OwnRecords {
        ModuleVar* trim = nullptr;
        MouseRect* mouse_list = nullptr;
    };
    // Runs one install and kill against the recording services and takes the addresses from the
    // first argument of two recorded calls. A pointer stays null when its call did not happen, so
    // callers check before use.
    OwnRecords own_records()
    {
        module.connect();
        header()->install_routine(module.resource_handle());
        header()->kill_routine();
        OwnRecords own;
        if (const ServiceCall* call = nth_call("initialize_var")) {
            own.trim = reinterpret_cast<ModuleVar*>(call->args[0]);
        }
        if (const ServiceCall* call = nth_call("mouse_list_install")) {
            own.mouse_list = reinterpret_cast<MouseRect*>(call->args[0]);
        }
        // Clears the calls made by this probe, so that a test comparing the whole log starts from
        // an empty one. The addresses are already copied out by then.
        harness::reset();
        return own;
    }

    static LoadedModule module;
};

LoadedModule Elsmere::module(gauge);

// Takes an address as it is stored in a 32-bit record word and widens it to pointer size before
// the cast.
bool in_image(const LoadedModule& module, uint32_t address)
{
    return module.in_image(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)));
}

// ---------------------------------------------------------------- element tree

TEST_F(Elsmere, RootIsTheFaceWithTenLampsInOrder)
{
    ElementHeader* root = module.root();
    ASSERT_TRUE(module.in_image(root));
    ASSERT_TRUE(module.in_image(root->next_element));
    EXPECT_TRUE(record_words(root, 80,
                             element_words({.resource_id = 0x1000,
                                            .gauge_header = arg(header()),
                                            .next_element = arg(root->next_element),
                                            .image_flags = 0x1})));
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(module.in_image(root->next_element[i])) << lamps[i].label;
    }
    // The null after the tenth lamp is what ends the walk over the children in
    // update_running_callbacks.
    EXPECT_EQ(root->next_element[10], nullptr);
}

TEST_F(Elsmere, LampRecords)
{
    // The address comes from the first lamp and is expected in all ten, which shows that they
    // share one list.
    const uint32_t failures = word_at(lamp(0), 44);
    for (int i = 0; i < 10; ++i) {
        const LampRecord& l = lamps[i];
        const IconElement* icon = lamp(i);
        // For the lamps with a token this stays 0, so the comparison also proves that they have no
        // callback. Only the trim lamps have theirs read from the record.
        uint32_t callback = 0;
        if (l.var_id == 0) {
            callback = word_at(icon, 88);
            EXPECT_TRUE(in_image(module, callback)) << l.label;
        }
        const RecordWords words = icon_words({.header = {.resource_id = l.dark_id,
                                                         .x = l.x,
                                                         .y = l.y,
                                                         .gauge_header = arg(header()),
                                                         .failure_systems = failures,
                                                         .image_flags = 0x7,
                                                         .special_instrumentation = l.special_instrumentation},
                                              .var_id = l.var_id,
                                              .update_cb = callback,
                                              .switch_count = 2});
        EXPECT_TRUE(record_words(icon, 132, words)) << l.label;
    }
    // One lamp answers to negative trim and the other to positive, so a shared callback could not
    // serve both.
    EXPECT_NE(lamp(trim_dn)->update_cb, lamp(trim_up)->update_cb);

    // one list for all ten: {1, 0}, then the zero record
    ASSERT_TRUE(in_image(module, failures));
    EXPECT_TRUE(failure_list(reinterpret_cast<void*>(failures), {{1, 0}}));
}

TEST_F(Elsmere, LampsDoNotOverlap)
{
    for (int a = 0; a < 10; ++a) {
        // Starting at a + 1 takes each of the 45 pairs once and never sets a lamp against itself.
        for (int b = a + 1; b < 10; ++b) {
            const IconElement* p = lamp(a);
            const IconElement* q = lamp(b);
            const int pw = lamps[a].width, ph = lamps[a].height, qw = lamps[b].width, qh = lamps[b].height;
            const PixelPoint pp = p->header.position, qp = q->header.position;
            // Two rectangles are apart when one ends at or before the start of the other on either
            // axis, so touching edges are allowed. ATT covers columns 8 to 37 and NAV starts at
            // 40: 8 + 30 <= 40 holds.
            const bool apart = pp.x + pw <= qp.x || qp.x + qw <= pp.x || pp.y + ph <= qp.y || qp.y + qh <= pp.y;
            EXPECT_TRUE(apart) << lamps[a].label << " and " << lamps[b].label;
        }
    }
}

TEST_F(Elsmere, TrimVariableStandsAloneWithOnlyItsToken)
{
    const OwnRecords own = own_records();
    ASSERT_NE(own.trim, nullptr);
    EXPECT_TRUE(module.in_image(own.trim));
    // Compares addresses: the trim variable must be a record of its own and not the source_var
    // inside a lamp.
    for (int i = 0; i < 10; ++i) {
        EXPECT_NE(own.trim, &lamp(i)->source_var) << lamps[i].label;
    }
    // The recording initialize_var wrote 0.0 (no variable set) over 0.0, so
    // this is the record as stored.
    EXPECT_TRUE(record_words(own.trim, 28, {{0, trim_token}}));
}

// ---------------------------------------------------------------- mouse list

TEST_F(Elsmere, MouseList)
{
    const MouseRect* list = own_records().mouse_list;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(module.in_image(list));

    // The list is fourteen records long: the parent at 0, the buttons at 1 to 11, the end of the
    // parent at 12 and the end of the list at 13.
    EXPECT_TRUE(record_words(&list[0], 44, mouse_rect_words({.rect_type = 1, .cursor = -1, .help_id = 0xA013})))
        << "parent";
    for (int i = 0; i < 11; ++i) {
        const ButtonRecord& b = buttons[i];
        EXPECT_TRUE(record_words(&list[1 + i], 44,
                                 mouse_rect_words({.rect_type = 2,
                                                   .x = b.x,
                                                   .y = b.y,
                                                   .width = b.w,
                                                   .height = b.h,
                                                   .cursor = 5,
                                                   .mouse_flags = 0x20000000,
                                                   .event_id = b.event_id})))
            << b.label;
    }
    EXPECT_TRUE(record_words(&list[12], 44, mouse_rect_words({.rect_type = 3, .cursor = -1}))) << "end of parent";
    EXPECT_TRUE(record_words(&list[13], 44, mouse_rect_words({.rect_type = 0, .cursor = -1}))) << "end of list";
}

// ---------------------------------------------------------------- lifecycle

TEST_F(Elsmere, LifecycleCallOrdersAndAKillThenReinstall)
{
    const OwnRecords own = own_records();
    ASSERT_NE(own.trim, nullptr);
    ASSERT_NE(own.mouse_list, nullptr);
    module.connect();
    GaugeHeader* h = header();
    const uintptr_t root = arg(module.root());
    const uint32_t handle = module.resource_handle();
    // the background size is 4 bytes into the loaded image the install left in the root
    const uintptr_t size = arg(&harness::fake_background()) + 4;
    const uintptr_t list = arg(own.mouse_list);
    const uintptr_t trim = arg(own.trim);
    // These are the calls the gauge makes on top of the usual element list calls. On install the
    // elements come first, because the size handed to mouse_list_install lies in the background
    // image that the element install loads. On kill the mouse list is unregistered before the
    // elements go.
    const LifecycleAdditions additions = {
        {Routine::install,
         {.after = {{"initialize_var", {trim}},
                    {"mouse_list_install", {list, arg(h), size}},
                    {"mouse_list_register", {list, arg(h)}}}}},
        {Routine::update, {.after = {{"lookup_var", {trim}}}}},
        {Routine::kill, {.before = {{"mouse_list_unregister", {list, arg(h)}}}}},
    };
    // a second update before the kill; then a new install, initialize, update and kill
    const std::vector<RoutineStep> steps = {
        {Routine::query}, {Routine::install, handle}, {Routine::initialize}, {Routine::update},
        {Routine::generate, 0xDEADBEEF}, {Routine::draw}, {Routine::update}, {Routine::kill},
        {Routine::install, handle}, {Routine::initialize}, {Routine::update}, {Routine::kill},
    };
    // The second install, after a kill, must produce the same calls with the same addresses as the
    // first.
    EXPECT_TRUE(lifecycle_calls(h, root, steps, additions));
}

TEST_F(Elsmere, RoutinesReadTheRootCellAtTheTimeOfTheCall)
{
    const OwnRecords own = own_records();
    module.connect();
    GaugeHeader* h = header();
    ElementHeader** cell = h->elements_list;
    // The cell lives in the shared module and is about to point at a local object, so the original
    // must be back before this test returns.
    ElementHeader* const original = *cell;
    StaticImageElement stand_in = {};
    *cell = &stand_in.header;
    // 7 is an arbitrary handle that has to turn up unchanged as the second argument of
    // element_list_install.
    h->install_routine(7);
    h->update_routine();
    h->kill_routine();
    *cell = original;
    const uintptr_t size = arg(&harness::fake_background()) + 4;
    const std::vector<ServiceCall> expected = {
        {"element_list_install", {arg(&stand_in), 7}},
        {"initialize_var", {arg(own.trim)}},
        {"mouse_list_install", {arg(own.mouse_list), arg(h), size}},
        {"mouse_list_register", {arg(own.mouse_list), arg(h)}},
        {"element_list_update", {arg(&stand_in)}},
        {"lookup_var", {arg(own.trim)}},
        {"mouse_list_unregister", {arg(own.mouse_list), arg(h)}},
        {"element_list_kill", {arg(&stand_in)}},
    };
    // Compares the whole log, so an extra call, a missing one or a change of order fails as well
    // as a wrong argument.
    EXPECT_EQ(harness::calls(), expected);
}

// ---------------------------------------------------------------- trim lamps

TEST_F(Elsmere, TrimLampsLightFromTheSignOfTheLookedUpTrim)
{
    const OwnRecords own = own_records();
    ASSERT_NE(own.trim, nullptr);
    module.connect();
    header()->install_routine(module.resource_handle());
    VarCallback down = lamp(trim_dn)->update_cb;
    VarCallback up = lamp(trim_up)->update_cb;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The smallest positive double there is. It must already light TRIM UP, so the lamps have no
    // dead zone around zero.
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double huge = std::numeric_limits<double>::max();
    // Up is lit for any trim above zero and down for any below. Both zeros leave both lamps dark,
    // and NaN of either sign lights down.
    struct Case {
        double trim;
        double down, up;
    } cases[] = {
        {0.0, 0.0, 0.0},  {-0.0, 0.0, 0.0},  {tiny, 0.0, 1.0},  {-tiny, 1.0, 0.0}, {0.5, 0.0, 1.0},
        {-0.5, 1.0, 0.0}, {12.0, 0.0, 1.0},  {-12.0, 1.0, 0.0}, {huge, 0.0, 1.0},  {-huge, 1.0, 0.0},
        {inf, 0.0, 1.0},  {-inf, 1.0, 0.0},  {nan, 1.0, 0.0},   {-nan, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        // through the host's path: the update's look-up brings the value in
        harness::set_variable(trim_token, c.trim);
        // The update calls lookup_var, which writes the value set above into the trim variable.
        // Without it the callbacks would still see the previous case.
        header()->update_routine();
        // Compared by bits because NaN equals nothing, itself included, and because == cannot tell
        // -0.0 from 0.0.
        ASSERT_TRUE(same_bits(own.trim->var_value, c.trim)) << c.trim;
        const double trim_before = own.trim->var_value;
        const double old_before = own.trim->var_old;
        // the argument is the lamp's own variable; a value of the other sign there must not count
        const double decoy = std::signbit(c.trim) ? 3.0 : -3.0;
        for (int i : {trim_dn, trim_up}) {
            ModuleVar& lamp_var = lamp(i)->source_var;
            lamp_var.var_value = decoy;
            const double shown = (i == trim_dn ? down : up)(&lamp_var);
            const double want = i == trim_dn ? c.down : c.up;
            EXPECT_TRUE(same_bits(shown, want)) << lamps[i].label << " at trim " << c.trim << " shows " << shown;
            EXPECT_EQ(lamp_var.var_value, decoy) << lamps[i].label;
            // Clears the decoy again, since the lamp record test expects the stored record without
            // it.
            lamp_var.var_value = 0.0;
        }
        EXPECT_TRUE(same_bits(own.trim->var_value, trim_before)) << c.trim;
        EXPECT_TRUE(same_bits(own.trim->var_old, old_before)) << c.trim;
    }
    header()->kill_routine();
    *own.trim = {trim_token, nullptr, 0, 0.0, 0.0};
}

// A host that, like a real one, runs the lamps' callbacks inside
// element_list_update and otherwise shows each lamp's token.
namespace lag {

std::map<uint32_t, double> tokens;
std::vector<double> shown;
ElementListService recording_update;

// The calling convention has to match ElementListService, because the module calls this function
// through the service table.
uint32_t __stdcall update_running_callbacks(ElementHeader* root)
{
    recording_update(root);
    // Holds one update at a time, so the position in `shown` is the lamp's index.
    shown.clear();
    for (ElementHeader** child = root->next_element; *child; ++child) {
        auto* icon = reinterpret_cast<IconElement*>(*child);
        // Stored before the callback runs, since the callback receives this record. A token that
        // was never set reads as 0.0, because the map creates the entry on first access.
        icon->source_var.var_value = icon->source_var.var_id ? tokens[icon->source_var.var_id] : 0.0;
        shown.push_back(icon->update_cb ? icon->update_cb(&icon->source_var) : icon->source_var.var_value);
    }
    return 1;
}

}  // namespace lag

// The update routine calls element_list_update first and lookup_var second. The trim callbacks run
// inside the first call, so they see the trim fetched by the previous update, while the token
// lamps get their value at once.
TEST_F(Elsmere, TrimLampsLagOneUpdateBehindTheTokenLamps)
{
    ModuleVar* const trim = own_records().trim;
    ASSERT_NE(trim, nullptr);
    // A copy of the service table, so that one entry can be replaced while the recorder's own
    // table stays as it is.
    PanelServices host = *harness::recording_services();
    lag::recording_update = host.element_list_update;
    host.element_list_update = lag::update_running_callbacks;
    // The map outlives a test, so values from an earlier run would otherwise remain.
    lag::tokens.clear();
    module.connect(&host);

    // the trim is already down at install: what initialize_var leaves shows at the first update
    harness::set_variable(trim_token, -1.0);
    header()->install_routine(module.resource_handle());
    header()->initialize_routine();

    // In the second step the trim turns to 2.0, yet TRIM DN is still lit by the -1.0 fetched
    // before; TRIM UP follows in the third. The -0.25 steps show the same delay starting from
    // zero.
    struct Step {
        double ap, trim;  // what the simulator holds before the update
        double ap_lamp, down_lamp, up_lamp;
    } steps[] = {
        {0.0, -1.0, 0.0, 1.0, 0.0},
        {1.0, 2.0, 1.0, 1.0, 0.0},  // AP follows at once, the trim lamps one update later
        {1.0, 2.0, 1.0, 0.0, 1.0},
        {0.0, 0.0, 0.0, 0.0, 1.0},
        {0.0, 0.0, 0.0, 0.0, 0.0},
        {1.0, -0.25, 1.0, 0.0, 0.0},
        {1.0, -0.25, 1.0, 1.0, 0.0},
    };
    int n = 0;
    for (const Step& s : steps) {
        lag::tokens[0x67] = s.ap;
        harness::set_variable(trim_token, s.trim);
        header()->update_routine();
        // Fatal, because the lines below index `shown` by lamp.
        ASSERT_EQ(lag::shown.size(), 10u);
        EXPECT_EQ(lag::shown[0], s.ap_lamp) << "AP, update " << n;
        EXPECT_EQ(lag::shown[trim_dn], s.down_lamp) << "TRIM DN, update " << n;
        EXPECT_EQ(lag::shown[trim_up], s.up_lamp) << "TRIM UP, update " << n;
        ++n;
    }
    // The kill must come while `host` still exists, because the module is still connected to it.
    header()->kill_routine();
    // back to the stored record for the tests that read it
    *trim = {trim_token, nullptr, 0, 0.0, 0.0};
}

// ---------------------------------------------------------------- bitmaps

bool amber(RGBQUAD c)
{
    // Green must lie within 24 of half the red. For red 255 the half is 127, so green may be 103
    // to 151.
    return c.rgbRed >= 0xC0 && std::abs(int(c.rgbGreen) - int(c.rgbRed) / 2) <= 24 && c.rgbBlue <= 32;
}

// The weights add up to 100, so the result stays within 0..255 and white gives exactly 255.
int luminance(RGBQUAD c)
{
    return (c.rgbRed * 30 + c.rgbGreen * 59 + c.rgbBlue * 11) / 100;
}

TEST_F(Elsmere, BitmapsAreTheFaceAndTwoImagesPerLamp)
{
    // The list comes to 21 bitmaps: the face, then a dark and a lit image for each of the ten
    // lamps.
    std::vector<ExpectedBitmap> bitmaps = {{0x1000, 437, 158}};
    for (const LampRecord& l : lamps) {
        bitmaps.push_back({l.dark_id, l.width, l.height});
        bitmaps.push_back({l.dark_id + 3, l.width, l.height});
    }
    EXPECT_TRUE(module_bitmaps(module.handle(), bitmaps));
}

TEST_F(Elsmere, LampImagesDarkAllBlackLitAmberLabelOnBlack)
{
    for (const LampRecord& l : lamps) {
        const BitmapResource dark = bitmap_resource(module.handle(), l.dark_id);
        const BitmapResource lit = bitmap_resource(module.handle(), l.dark_id + 3);
        EXPECT_TRUE(palette_bitmap(dark, l.dark_id, l.width, l.height)) << l.label;
        EXPECT_TRUE(palette_bitmap(lit, l.dark_id + 3, l.width, l.height)) << l.label;
        // The loops below index pixels by the expected size, so a lamp with the wrong size is
        // skipped and the others are still examined.
        if (dark.indices.size() != size_t(l.width) * l.height || lit.indices.size() != size_t(l.width) * l.height) {
            continue;
        }
        int dark_visible = 0, lit_amber = 0, lit_other = 0, top = 0, bottom = 0;
        for (int y = 0; y < l.height; ++y) {
            for (int x = 0; x < l.width; ++x) {
                dark_visible += !dark.black_at(x, y);
                if (lit.black_at(x, y)) {
                    continue;
                }
                if (amber(lit.colour_at(x, y))) {
                    ++lit_amber;
                    (y < l.height / 2 ? top : bottom) += 1;
                } else {
                    ++lit_other;
                }
            }
        }
        EXPECT_EQ(dark_visible, 0) << l.label << ": a dark lamp lets the window show through";
        // More than a tenth of the area must be lit. For AP that is 22 * 15 / 10, so at least 34
        // pixels.
        EXPECT_GT(lit_amber, l.width * l.height / 10) << l.label << ": the legend is amber";
        EXPECT_EQ(lit_other, 0) << l.label << ": nothing but amber on black";
        // the legend stays inside the lamp: its outer rows are black
        for (int x = 0; x < l.width; ++x) {
            EXPECT_TRUE(lit.black_at(x, 0) && lit.black_at(x, l.height - 1)) << l.label << " column " << x;
        }
        // Only the two trim lamps are 26 rows high. Their legend has two lines, counted apart as
        // rows 0 to 12 and 13 to 25.
        if (l.height == 26) {
            EXPECT_GT(top, 20) << l.label << ": TRIM on the upper line";
            EXPECT_GT(bottom, 20) << l.label << ": DN or UP on the lower line";
        }
    }
    // These ids lie beside the ones in use: a lit image for the face, the gaps between dark and
    // lit, the id after a lit image, and the next lamp after 0x2900.
    EXPECT_TRUE(no_bitmaps_at(module.handle(), {0x1003u, 0x2001u, 0x2002u, 0x2004u, 0x2A00u, 0x2A03u}));
}

TEST_F(Elsmere, FaceHasTheWindowAndTwelveButtonsOnBlack)
{
    const BitmapResource face = bitmap_resource(module.handle(), 0x1000);
    ASSERT_TRUE(palette_bitmap(face, 0x1000, 437, 158));

    // every lamp sits on the window's dark, opaque interior (a dark lamp's black lets it through)
    for (const LampRecord& l : lamps) {
        for (int y = l.y; y < l.y + l.height; ++y) {
            for (int x = l.x; x < l.x + l.width; ++x) {
                // Fatal inside the loops, so a misplaced window gives one message instead of one
                // for each pixel.
                ASSERT_FALSE(face.black_at(x, y)) << l.label << " at " << x << "," << y;
                ASSERT_LT(luminance(face.colour_at(x, y)), 60) << l.label << " at " << x << "," << y;
            }
        }
    }
    // a light frame round the window
    for (auto [x, y] : {std::pair{3, 80}, {111, 80}, {57, 2}, {57, 155}}) {
        EXPECT_GT(luminance(face.colour_at(x, y)), 140) << x << "," << y;
    }

    // twelve light-grey faces with dark lettering, which must not be the see-through black
    for (int cx : {143, 195, 247, 299, 351, 403}) {
        for (int cy : {42, 94}) {
            int light = 0, dark = 0;
            for (int y = cy - 11; y <= cy + 11; ++y) {
                for (int x = cx - 11; x <= cx + 11; ++x) {
                    ASSERT_FALSE(face.black_at(x, y)) << "button face at " << x << "," << y;
                    const int l = luminance(face.colour_at(x, y));
                    // Pixels from 80 to 150 count as neither light nor dark, which leaves room for
                    // smoothed edges of the lettering.
                    light += l > 150;
                    dark += l < 80;
                }
            }
            // 23 * 23 / 2 is 264 in integers, so at least 265 of the 529 sampled pixels must be
            // light.
            EXPECT_GT(light, 23 * 23 / 2) << "button at " << cx << "," << cy;
            EXPECT_GT(dark, 8) << "lettering on the button at " << cx << "," << cy;
        }
    }
    // between and round the buttons the face is black, so the panel shows
    for (auto [x, y] : {std::pair{169, 42}, {221, 94}, {273, 42}, {325, 94}, {377, 42}, {143, 68}, {403, 68},
                        {143, 12}, {403, 140}, {430, 42}, {120, 94}}) {
        EXPECT_TRUE(face.black_at(x, y)) << x << "," << y;
    }
}

}  // namespace
