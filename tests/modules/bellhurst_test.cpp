// The DME module, through its real file. Each test loads the module afresh,
// so it starts in the load state: OFF, NORM.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "module_checks.h"
#include "module_harness.h"

namespace {

// Drives a DME gauge module through its records, lifecycle routines, mouse functions and update
// callbacks, and compares the results with written-out expectations. The fixture loads a new image
// for a test, its helpers click areas by number, and the resulting state is read from the knob
// flags, the two readout texts and the harness's call log. That log is shared, so the helpers
// clear it after their own setup calls. The distance readout has to be updated before the time
// readout, which works from the miles it stored. The last tests compare bitmap pixels instead of
// behaviour.
const char* const gauge = "bellhurst";

// Inside this namespace the constant is found before the C library function nan, which <cmath> may
// also declare at global scope. Moved out of the namespace, the two names could clash.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

constexpr uint32_t shown = 0x4003;
// Differs from the shown word in one bit: 0x4003 | 0x40000000 = 0x40004003. The tests compare
// whole words, so a click that disturbed another flag bit would fail too.
constexpr uint32_t hidden = 0x40004003;
constexpr uint32_t normal_event = 0x1012A;
constexpr uint32_t hold_event = 0x1012F;

using KeyEvents = std::vector<std::pair<uint32_t, uint32_t>>;

// The values are used as numbers. go_to clicks the mode area this many times from OFF, and
// mode_names and the expected texts are indexed by them, so off, min, kts must stay 0, 1, 2.
enum Mode { off, min, kts };
enum Hold { norm, hold };
// Numbered in the order of the child rectangles. click adds 1 to skip the parent record, so
// off_area (1) is rects[2].
enum Area { mode_area, off_area, hold_area };

const char* const mode_names[] = {"OFF", "MIN", "KTS"};
const char* const hold_names[] = {"NORM", "HOLD"};
const char* const area_names[] = {"mode area", "OFF area", "HOLD/NORM area"};

class Bellhurst : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness::reset();
        load();
    }

    // A fresh image: module-level state back at its stored values.
    void load()
    {
        // Destroys the old module before the next one is constructed. Assigning straight from
        // make_unique would build the new LoadedModule while the old one still existed, and the
        // image would then not be sure to start afresh.
        module.reset();
        // The cached list points into the image just released, so mouse_list has to look it up
        // again.
        list = nullptr;
        module = std::make_unique<LoadedModule>(gauge);
        // A failed ASSERT in a helper returns from the helper and not from the test that called
        // it.
        ASSERT_TRUE(module->loaded()) << module_path(gauge);
        module->connect();
        // Drops whatever connecting recorded, so a test starts with an empty log.
        harness::calls().clear();
    }

    // next_element is an array of child pointers ended by a null. The order is distance, speed or
    // time, KTS knob, OFF knob, HOLD knob; there is no range check, and child(5) is the
    // terminator.
    ElementHeader* child(int i) const { return module->root()->next_element[i]; }
    StringElement* distance() const { return reinterpret_cast<StringElement*>(child(0)); }
    StringElement* speed_time() const { return reinterpret_cast<StringElement*>(child(1)); }
    uint32_t kts_flags() const { return child(2)->image_flags; }
    uint32_t off_flags() const { return child(3)->image_flags; }
    uint32_t hold_flags() const { return child(4)->image_flags; }

    // The list reaches the host only through mouse_list_install.
    MouseRect* mouse_list()
    {
        // Runs the install routine once per loaded image and keeps the address. If no install call
        // was recorded, list stays null, click fails its assertion, and the next call tries again.
        if (!list) {
            module->header()->install_routine(module->resource_handle());
            const ServiceCall* install = nth_call("mouse_list_install");
            list = install ? reinterpret_cast<MouseRect*>(install->args[0]) : nullptr;
            // The address is copied out first, because this empties the log it was read from. The
            // first click after a load therefore also discards calls recorded before it.
            harness::calls().clear();
        }
        return list;
    }

    void click(Area area, uint32_t a = 0, uint32_t b = 0)
    {
        MouseRect* rects = mouse_list();
        ASSERT_NE(rects, nullptr);
        MouseFunction function = rects[1 + area].mouse_function;
        ASSERT_NE(function, nullptr) << area_names[area];
        // The state has already changed when the return value is checked, so a wrong value is
        // reported without stopping the sequence of clicks.
        EXPECT_EQ(function(a, b), 0u) << area_names[area];
    }

    void go_to(Mode mode, Hold hold_position)
    {
        // Counts clicks from OFF, so this works only right after a load: kts is two clicks, OFF to
        // MIN to KTS. Called in MIN, the same two clicks would end in MIN again.
        for (int i = 0; i < mode; ++i) {
            click(mode_area);
        }
        if (hold_position == hold) {
            click(hold_area);
        }
        // The clicks on the way here may have sent events. Clearing them leaves the caller with
        // just the calls of its own steps.
        harness::calls().clear();
    }

    std::string readout(StringElement* element, double value)
    {
        // Sized from the element's own char_count, so the guard sits directly behind the longest
        // text the record allows plus its terminator.
        GuardedText text(element->char_count);
        element->text_buffer = text.data();
        const double result = element->update_cb(value);
        // The buffer is a local of this function, so the element must not keep its address after
        // the return.
        element->text_buffer = nullptr;
        // Compares bits because the tests also pass NaN, which is unequal to itself under ==.
        EXPECT_TRUE(same_bits(result, value)) << "returns its argument unchanged: " << value;
        EXPECT_TRUE(text.terminated()) << value;
        EXPECT_TRUE(text.guard_intact()) << "wrote past char_count + 1 bytes for " << value;
        return text.text();
    }
    std::string show_distance(double miles) { return readout(distance(), miles); }
    std::string show_speed_time(double knots) { return readout(speed_time(), knots); }

    // Owns the loaded image. The element pointers and the mouse list point into it and die with
    // it.
    std::unique_ptr<LoadedModule> module;
    MouseRect* list = nullptr;
};

// ---------------------------------------------------------------- records

TEST_F(Bellhurst, ElementTree)
{
    const uint32_t h = arg(module->header());
    ElementHeader* root = module->root();
    ASSERT_TRUE(module->in_image(root));
    ASSERT_TRUE(module->in_image(root->next_element));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(module->in_image(child(i))) << "child " << i;
    }
    // The null after the fifth child ends the array, which proves there is no sixth element.
    EXPECT_EQ(child(5), nullptr);

    // root: the face, flags 0x4001, five children, no failure list
    EXPECT_TRUE(record_words(root, 80,
                             element_words({.resource_id = 0x1000,
                                            .gauge_header = h,
                                            .next_element = arg(root->next_element),
                                            .image_flags = 0x4001})));

    // the two readouts share one failure list and every text setting but char_count
    const uint32_t failures = word_at(child(0), 44);
    ASSERT_TRUE(module->in_image(reinterpret_cast<void*>(failures)));
    // Equal addresses, not just equal contents: the two readouts must name the very same list.
    EXPECT_EQ(word_at(child(1), 44), failures);
    EXPECT_TRUE(failure_list(reinterpret_cast<void*>(failures), {{1, 3}}));

    struct Readout {
        int x, y;
        uint32_t tokens[3];
        uint32_t char_count;
    } readouts[] = {{71, 46, {31, 32, 30}, 4}, {71, 108, {32, 0, 0}, 3}};
    for (int i = 0; i < 2; ++i) {
        const Readout& r = readouts[i];
        ElementHeader* element = child(i);
        // The address depends on where the image was loaded, so it is read from the record,
        // checked to lie in the image, and then used as the expected value.
        const uint32_t callback = word_at(element, 180);
        EXPECT_TRUE(module->in_image(reinterpret_cast<void*>(callback))) << "readout " << i;
        const RecordWords words = string_words({.header = {.resource_id = 0xFFFFFFFF,
                                                           .x = r.x,
                                                           .y = r.y,
                                                           .gauge_header = h,
                                                           .failure_systems = failures,
                                                           .image_flags = 0x6},
                                                .var_ids = {r.tokens[0], r.tokens[1], r.tokens[2]},
                                                .update_cb = callback,
                                                .box_width = 80,
                                                .box_height = 30,
                                                .fore_color = 0x0080FF,
                                                .back_color = 0,
                                                .highlight_color = 0x5C5C5C,
                                                .font_name = "Courier New",
                                                .font_weight = 400,
                                                .font_charset = 1,
                                                .draw_text_flags = 0x25,
                                                .char_count = r.char_count});
        EXPECT_TRUE(record_words(element, 308, words)) << "readout " << i;
    }
    // The loop takes each expected callback from the record under test, so it would accept one
    // function in both readouts. This comparison rules that out.
    EXPECT_NE(word_at(child(0), 180), word_at(child(1), 180));

    // the knobs: switch_type 6, two images by count, no variable, no callback, no failures
    struct Knob {
        uint32_t id;
        int x, y;
        uint32_t flags;
    } knobs[] = {{0x2000, 147, 154, hidden}, {0x2003, 147, 154, shown}, {0x2006, 35, 153, hidden}};
    // The first two pictures share the position 147,154 because they are two settings of one knob.
    // With both hidden the painted knob shows through, which is how MIN looks. The flags expected
    // here are those of the load state, OFF and NORM.
    for (int i = 0; i < 3; ++i) {
        const Knob& k = knobs[i];
        EXPECT_TRUE(record_words(
            child(2 + i), 132,
            icon_words({.header = {.resource_id = k.id, .x = k.x, .y = k.y, .gauge_header = h, .image_flags = k.flags},
                        .switch_type = 6,
                        .switch_count = 2})))
            << "knob " << i;
    }
}

TEST_F(Bellhurst, MouseList)
{
    MouseRect* rects = mouse_list();
    ASSERT_TRUE(module->in_image(rects));
    // The records form a bracketed list: a parent (type 1), three children (type 2), an end of
    // parent (type 3) and an end of list (type 0).
    EXPECT_TRUE(record_words(&rects[0], 44, mouse_rect_words({.rect_type = 1, .cursor = -1}))) << "parent";
    struct Child {
        // The first two areas lie one above the other over the mode knob. The upper covers rows
        // 150 to 174 and the lower starts at 176, so they do not overlap.
        int x, y, w, h;
    } children[] = {{120, 150, 56, 25}, {120, 176, 56, 12}, {36, 154, 30, 30}};
    for (int i = 0; i < 3; ++i) {
        const Child& c = children[i];
        const uint32_t function = word_at(&rects[1 + i], 36);
        EXPECT_TRUE(module->in_image(reinterpret_cast<void*>(function))) << area_names[i];
        EXPECT_TRUE(record_words(&rects[1 + i], 44,
                                 mouse_rect_words({.rect_type = 2,
                                                   .x = c.x,
                                                   .y = c.y,
                                                   .width = c.w,
                                                   .height = c.h,
                                                   .cursor = 5,
                                                   .mouse_flags = 0x20000000,
                                                   .mouse_function = function})))
            << area_names[i];
    }
    // Each expected function address came from its own record, so two areas sharing one function
    // would have passed the loop. The three pairs are compared here.
    EXPECT_NE(rects[1].mouse_function, rects[2].mouse_function);
    EXPECT_NE(rects[2].mouse_function, rects[3].mouse_function);
    EXPECT_NE(rects[1].mouse_function, rects[3].mouse_function);
    EXPECT_TRUE(record_words(&rects[4], 44, mouse_rect_words({.rect_type = 3, .cursor = -1}))) << "end of parent";
    EXPECT_TRUE(record_words(&rects[5], 44, mouse_rect_words({.rect_type = 0, .cursor = -1}))) << "end of list";
}

// ---------------------------------------------------------------- lifecycle

TEST_F(Bellhurst, LifecycleCallOrderAndAKillThenReinstallRepeatsTheInstall)
{
    GaugeHeader* header = module->header();
    const uint32_t handle = module->resource_handle();
    const uintptr_t size = arg(&harness::fake_background().size);
    const uintptr_t h = arg(header);

    // the list's address, from an install of its own
    header->install_routine(handle);
    // Balances the install above, so the sequence under test begins with the gauge not installed.
    // mouse_list() is avoided here because it leaves the gauge installed.
    header->kill_routine();
    const ServiceCall* install = nth_call("mouse_list_install");
    ASSERT_NE(install, nullptr);
    const uintptr_t rects = install->args.at(0);
    ASSERT_TRUE(module->in_image(reinterpret_cast<void*>(rects)));

    std::vector<RoutineStep> steps = whole_life(handle, 0xDEADBEEF);
    // Appends a second install and kill to a complete life, so the mouse list calls must appear
    // again with the same addresses.
    steps.insert(steps.end(), {{Routine::install, handle}, {Routine::kill}});
    // Install hands over the list and then registers it; kill unregisters it. The same rects and
    // header address must appear in all three, and install also passes the address of the
    // background's size.
    const LifecycleAdditions additions = {
        {Routine::install, {.after = {{"mouse_list_install", {rects, h, size}}, {"mouse_list_register", {rects, h}}}}},
        {Routine::kill, {.before = {{"mouse_list_unregister", {rects, h}}}}},
    };
    EXPECT_TRUE(lifecycle_calls(header, arg(module->root()), steps, additions));
}

TEST_F(Bellhurst, StateAndKnobPicturesSurviveAKillAndANewInstall)
{
    GaugeHeader* header = module->header();
    // go_to already runs the install routine through mouse_list, so the lifecycle calls below
    // carry on from an installed gauge.
    go_to(kts, hold);
    header->initialize_routine();
    header->update_routine();
    header->kill_routine();
    header->install_routine(module->resource_handle());
    header->initialize_routine();

    EXPECT_EQ(kts_flags(), shown);
    EXPECT_EQ(off_flags(), hidden);
    EXPECT_EQ(hold_flags(), shown);
    // Tells KTS from OFF through the text as well as the picture. The next line shows knots, 180,
    // where MIN would show 7 * 60 / 180 = 2 minutes.
    EXPECT_EQ(show_distance(7.4), " 7.4");
    EXPECT_EQ(show_speed_time(180.9), "180");
    // go_to cleared the log before the lifecycle calls, so an event sent by one of them would
    // still be in it.
    EXPECT_TRUE(harness::key_events().empty()) << "no lifecycle routine sends an event";
    click(mode_area);
    EXPECT_EQ(kts_flags(), hidden) << "KTS steps to MIN";
    EXPECT_EQ(harness::key_events(), (KeyEvents{{hold_event, 0}}));
}

// ---------------------------------------------------------------- switches

TEST_F(Bellhurst, AtLoadTheDmeIsOffAndNormalWithOnlyTheOffKnobShown)
{
    EXPECT_EQ(kts_flags(), hidden);
    EXPECT_EQ(off_flags(), shown);
    EXPECT_EQ(hold_flags(), hidden);
    EXPECT_EQ(show_distance(45.8), "");
    EXPECT_EQ(show_speed_time(180.9), "");
    // load() left the log empty, so this also shows that updating the readouts makes no service
    // call.
    EXPECT_TRUE(harness::calls().empty());
}

// Every state times every area. The new state is read back three ways: the
// knob pictures, the readouts (mode) and the event of a following mode click
// (hold).
TEST_F(Bellhurst, TransitionTable)
{
    const uint32_t none = 0;
    // The 18 rows are 3 modes times 2 hold positions times 3 areas. A mode click sends the event
    // of the current hold position. Switching to HOLD sends the hold event in MIN and KTS but the
    // normal event when OFF. Going back to NORM or clicking the OFF area sends nothing, and the
    // OFF area leaves the hold position alone.
    struct Transition {
        Mode mode;
        Hold hold_position;
        Area area;
        Mode new_mode;
        Hold new_hold;
        uint32_t event;
    } table[] = {
        {off, norm, mode_area, min, norm, normal_event}, {off, norm, off_area, off, norm, none},
        {off, norm, hold_area, off, hold, normal_event}, {off, hold, mode_area, min, hold, hold_event},
        {off, hold, off_area, off, hold, none},          {off, hold, hold_area, off, norm, none},
        {min, norm, mode_area, kts, norm, normal_event}, {min, norm, off_area, off, norm, none},
        {min, norm, hold_area, min, hold, hold_event},   {min, hold, mode_area, kts, hold, hold_event},
        {min, hold, off_area, off, hold, none},          {min, hold, hold_area, min, norm, none},
        {kts, norm, mode_area, min, norm, normal_event}, {kts, norm, off_area, off, norm, none},
        {kts, norm, hold_area, kts, hold, hold_event},   {kts, hold, mode_area, min, hold, hold_event},
        {kts, hold, off_area, off, hold, none},          {kts, hold, hold_area, kts, norm, none},
    };
    for (const Transition& t : table) {
        SCOPED_TRACE(std::string(mode_names[t.mode]) + "/" + hold_names[t.hold_position] + ", click in the " +
                     area_names[t.area]);
        // Each row needs the load state again, because go_to counts its clicks from OFF and NORM.
        load();
        go_to(t.mode, t.hold_position);

        click(t.area);
        std::vector<ServiceCall> expected;
        if (t.event != none) {
            expected.push_back({"trigger_key_event", {t.event, 0}});
        }
        // Compares the full log and not just the key events, so an extra service call of another
        // kind fails as well.
        EXPECT_EQ(harness::calls(), expected);

        EXPECT_EQ(kts_flags(), t.new_mode == kts ? shown : hidden);
        EXPECT_EQ(off_flags(), t.new_mode == off ? shown : hidden);
        EXPECT_EQ(hold_flags(), t.new_hold == hold ? shown : hidden);

        const char* const distance_text[] = {"", " 7.4", " 7.4"};
        const char* const speed_text[] = {"", "  3", "120"};  // 7 miles at 120 knots: 3 minutes
        // Has to come before the speed readout: it stores the 7 whole miles from which MIN works
        // out 7 * 60 / 120 = 3 minutes.
        EXPECT_EQ(show_distance(7.4), distance_text[t.new_mode]);
        EXPECT_EQ(show_speed_time(120.0), speed_text[t.new_mode]);

        harness::calls().clear();
        // A mode click sends an event from each of the three modes and leaves the hold position
        // alone, so its event reveals that position. It changes the mode, so it comes after the
        // other checks.
        click(mode_area);
        EXPECT_EQ(harness::key_events(), (KeyEvents{{t.new_hold == hold ? hold_event : normal_event, 0}}));
    }
}

TEST_F(Bellhurst, TheModeAreaStepsOffMinKtsMinKtsAndNeverBackToOff)
{
    const Mode expected[] = {min, kts, min, kts, min, kts};
    for (Mode mode : expected) {
        click(mode_area);
        EXPECT_EQ(kts_flags(), mode == kts ? shown : hidden) << mode_names[mode];
        EXPECT_EQ(off_flags(), hidden) << mode_names[mode];
    }
    // The log is not cleared between clicks, so this expects six equal events, one for each step.
    EXPECT_EQ(harness::key_events(), KeyEvents(6, {normal_event, 0}));
}

TEST_F(Bellhurst, MouseFunctionsIgnoreTheirArgumentsAndReturnZero)
{
    const std::pair<uint32_t, uint32_t> arguments[] = {{0, 0}, {1, 2}, {0xFFFFFFFF, 0x20000000}, {0x12345678, 0}};
    // The four clicks end in OFF and NORM, where they began, so the next pair of arguments starts
    // from the same state without a reload.
    for (auto [a, b] : arguments) {
        harness::calls().clear();
        click(hold_area, a, b);  // NORM -> HOLD, with the DME off
        click(mode_area, a, b);  // OFF -> MIN
        click(hold_area, a, b);  // HOLD -> NORM
        click(off_area, a, b);   // MIN -> OFF
        // Switching to HOLD while OFF sends the normal event, and the mode click then sends the
        // hold event. The last two clicks send nothing.
        EXPECT_EQ(harness::key_events(), (KeyEvents{{normal_event, 0}, {hold_event, 0}})) << a << ", " << b;
        EXPECT_EQ(harness::calls().size(), 2u) << "nothing but the two events";
        EXPECT_EQ(off_flags(), shown);
        EXPECT_EQ(hold_flags(), hidden);
    }
}

// A click changes the state and the pictures first, then sends its event.
struct EventMoment {
    uint32_t event;
    uint32_t kts_flags, off_flags, hold_flags;
    // The distance text at the moment of the event. It is empty while the module still counts as
    // OFF, so it shows whether the mode had changed by then.
    std::string distance_text;
    bool operator==(const EventMoment&) const = default;
};
// Lets a failed comparison print readable moments. std::hex stays set on the stream, so std::dec
// restores it before the text.
std::ostream& operator<<(std::ostream& out, const EventMoment& m)
{
    return out << std::hex << m.event << " kts " << m.kts_flags << " off " << m.off_flags << " hold "
               << m.hold_flags << std::dec << " distance '" << m.distance_text << "'";
}
// At file scope because the service is a plain function pointer with no argument through which to
// pass the fixture.
std::vector<EventMoment> moments;
// Must be set before a click reaches observing_key_event, which dereferences it unchecked.
ElementHeader* observed_root = nullptr;

// Runs in the middle of a click, when the module sends its event, and records what the module
// shows at that instant. Its signature and calling convention have to match the service it
// replaces.
uint32_t __stdcall observing_key_event(uint32_t event, uint32_t)
{
    ElementHeader** children = observed_root->next_element;
    auto* distance = reinterpret_cast<StringElement*>(children[0]);
    // Zeroed, so an untouched buffer reads as an empty text. Eight bytes hold the four characters
    // and the terminator with room to spare.
    char text[8] = {};
    distance->text_buffer = text;
    distance->update_cb(7.4);
    distance->text_buffer = nullptr;
    moments.push_back({event, children[2]->image_flags, children[3]->image_flags, children[4]->image_flags, text});
    return 1;
}

TEST_F(Bellhurst, TheEventFollowsTheNewStateAndPictures)
{
    // Fetches the list before the services are swapped, so the clicks below do not also run the
    // install routine.
    mouse_list();
    // A copy, so replacing one function leaves the harness's own table as it was and the other
    // services still record.
    PanelServices services = *harness::recording_services();
    services.trigger_key_event = observing_key_event;
    module->connect(&services);
    observed_root = module->root();
    moments.clear();

    click(hold_area);  // OFF: HOLD, normal event
    click(mode_area);  // MIN, hold event
    click(mode_area);  // KTS, hold event
    // Goes back to the default services before the local table goes out of scope.
    module->connect();
    const std::vector<EventMoment> expected = {
        {normal_event, hidden, shown, shown, ""},
        {hold_event, hidden, hidden, shown, " 7.4"},
        {hold_event, shown, hidden, shown, " 7.4"},
    };
    EXPECT_EQ(moments, expected);
}

// ---------------------------------------------------------------- readouts

TEST_F(Bellhurst, DistanceReadoutTruncatesToTenthsAndStaysWithinFourCharacters)
{
    // The value is cut to an integer, not rounded, and the text is cut at four characters: 123.45
    // gives "123.4" and then "123.". Negative tenths carry their own sign, so -7.4 becomes "-7.-4"
    // and then "-7.-". NaN counts as 0, and values outside the 32-bit range stop at 2147483647 or
    // -2147483648. For the last group, 2.3 is stored slightly low; its exact product with 10 would
    // truncate to 22, but the rounded double is 23.
    struct Case {
        double miles;
        const char* text;
    } cases[] = {
        {7.4, " 7.4"},  {0.04, " 0.0"},   {9.96, " 9.9"},  {12.0, "12.0"},  {99.99, "99.9"},
        {0.0, " 0.0"},  {123.45, "123."}, {100.0, "100."}, {5e8, "5000"},   {-0.04, " 0.0"},
        {-7.4, "-7.-"}, {nan, " 0.0"},    {inf, "2147"},   {1e300, "2147"}, {-inf, "-214"},
        {2147483647.9, "2147"},           {-2147483648.9, "-214"},
        // the tenths are taken from the product rounded to a double, not from the exact product
        {0.3, " 0.3"},  {2.3, " 2.3"},    {45.8, "45.8"},  {8.2, " 8.2"},
    };
    for (Mode mode : {min, kts}) {
        // go_to counts from OFF, so the second mode needs a new image.
        load();
        go_to(mode, norm);
        for (const Case& c : cases) {
            EXPECT_EQ(show_distance(c.miles), c.text) << mode_names[mode] << " " << c.miles;
        }
    }
}

TEST_F(Bellhurst, SpeedReadoutInKnots)
{
    go_to(kts, norm);
    // Three characters here, so 1234 is cut to "123" and the saturated 2147483647 to "214".
    // Truncation goes toward zero: -5.5 gives -5.
    struct Case {
        double knots;
        const char* text;
    } cases[] = {
        {180.9, "180"}, {0.9, "  0"}, {0.0, "  0"}, {60.0, " 60"}, {999.99, "999"}, {1234.0, "123"},
        {-5.5, " -5"},  {nan, "  0"}, {inf, "214"}, {-inf, "-21"}, {1e300, "214"},
    };
    for (const Case& c : cases) {
        // Stores 45 miles first. A readout still using the time formula would show 45 * 60 / 180 =
        // 15 for the first case instead of 180.
        show_distance(45.8);
        EXPECT_EQ(show_speed_time(c.knots), c.text) << c.knots;
    }
}

// The time uses the whole miles the distance readout stored in the same update.
TEST_F(Bellhurst, TimeReadoutInMinutes)
{
    go_to(min, norm);
    // Both inputs are cut to 32-bit integers, then the text is miles * 60 / knots, modulo 60. For
    // 1000 miles at 7 knots, 60000 / 7 = 8571 and 8571 % 60 = 51. The arithmetic is unsigned: -10
    // miles gives 4294966696 / 60 = 71582778, and the remainder is 18. With 1e300 miles,
    // 2147483647 * 60 wraps to 4294967236, which leaves 16. Knots that truncate to 0 give dashes.
    struct Case {
        double miles;
        double knots;
        const char* text;
    } cases[] = {
        {45.8, 180.9, " 15"},   // 45 * 60 / 180
        {95.0, 60.0, " 35"},    // 95 minutes: the 35 past the hour
        {200.0, 100.0, "  0"},  // 120 minutes
        {30.0, 60.0, " 30"},
        {1000.0, 7.0, " 51"},   // 8571 minutes
        {45.8, 0.9, "---"},     // below one knot: no division
        {45.8, 0.0, "---"},
        {45.8, -0.9, "---"},
        {45.8, nan, "---"},
        {45.8, inf, "  0"},     // saturated knots
        {-10.0, 60.0, " 18"},   // unsigned: 4294966696 / 60
        {10.0, -1.0, "  0"},    // unsigned: 600 / 4294967295
        {1e300, 1.0, " 16"},    // saturated miles; the product wraps in 32 bits
        {nan, 60.0, "  0"},
    };
    for (const Case& c : cases) {
        // Stores the miles for the next line; without it the time would be worked out from the
        // previous case.
        show_distance(c.miles);
        EXPECT_EQ(show_speed_time(c.knots), c.text) << c.miles << " miles, " << c.knots << " knots";
    }
}

TEST_F(Bellhurst, TheDistanceIsCapturedWhileOffAndTheTimeUsesTheLatest)
{
    // The text is blank, yet the callback still stores 95 whole miles. The time below depends on
    // it: 95 * 60 / 60 = 95, shown as 35.
    EXPECT_EQ(show_distance(95.3), "");
    click(mode_area);  // MIN
    EXPECT_EQ(show_speed_time(60.0), " 35") << "95 miles stored while OFF";
    EXPECT_EQ(show_distance(200.0), "200.");
    EXPECT_EQ(show_speed_time(100.0), "  0");
    EXPECT_EQ(show_distance(45.8), "45.8");
    EXPECT_EQ(show_speed_time(180.9), " 15");
}

TEST_F(Bellhurst, BothReadoutsAreBlankWhenOff)
{
    go_to(kts, hold);
    // The hold position stays at HOLD here, so the readouts must go blank on the mode alone.
    click(off_area);
    for (double value : {7.4, 0.0, 123.45, nan, -inf}) {
        EXPECT_EQ(show_distance(value), "") << value;
        EXPECT_EQ(show_speed_time(value), "") << value;
    }
}

// ---------------------------------------------------------------- bitmaps

// Only the rounded corners of the face are see-through; the display windows
// are near-black but opaque, so the panel never shows through them.
TEST_F(Bellhurst, FaceIsOpaqueButForItsCorners)
{
    const BitmapResource face = bitmap_resource(module->handle(), 0x1000);
    // Stops the test before the pixel lookups below if the picture has another size.
    ASSERT_EQ(face.indices.size(), 212u * 207u);
    for (auto [x, y] : {std::pair{0, 0}, {211, 0}, {0, 206}, {211, 206}}) {
        EXPECT_TRUE(face.black_at(x, y)) << x << "," << y;
    }
    int stray = 0;
    for (int y = 0; y < 207; ++y) {
        for (int x = 0; x < 212; ++x) {
            // Each corner is a square of 12 by 12 pixels: columns 0 to 11 or 200 to 211, with rows
            // 0 to 11 or 195 to 206.
            const bool corner = (x < 12 || x > 199) && (y < 12 || y > 194);
            // The counter comes last in the condition, so it rises just for stray pixels, and the
            // report stops after five instead of listing thousands.
            if (face.black_at(x, y) && !corner && ++stray <= 5) {
                ADD_FAILURE() << "see-through pixel at " << x << "," << y;
            }
        }
    }
    // inside both windows, round the text boxes: dark, not black
    for (auto [x, y] : {std::pair{60, 46}, {152, 74}, {110, 60}, {66, 108}, {147, 136}, {110, 122}}) {
        const RGBQUAD c = face.colour_at(x, y);
        EXPECT_FALSE(face.black_at(x, y)) << x << "," << y;
        // The three channels together must stay under 120, an average of 40 each.
        EXPECT_LT(c.rgbRed + c.rgbGreen + c.rgbBlue, 3 * 40) << "window at " << x << "," << y;
    }
    const RGBQUAD lamp = face.colour_at(184, 42);
    EXPECT_GT(lamp.rgbRed, 2 * lamp.rgbGreen) << "the TEST lamp is red";
    EXPECT_GT(lamp.rgbRed, 2 * lamp.rgbBlue) << "the TEST lamp is red";
}

bool bright(RGBQUAD c)
{
    // All three channels must be high, which separates the white index from strong colours and
    // from the dark knob.
    return c.rgbRed > 170 && c.rgbGreen > 170 && c.rgbBlue > 170;
}

// A knob picture is the painted knob on the same pivot, turned: the same
// knurled skirt where the face has it, its white index elsewhere, see-through
// outside the knob.
TEST_F(Bellhurst, KnobPicturesLineUpWithThePaintedKnobs)
{
    const BitmapResource face = bitmap_resource(module->handle(), 0x1000);
    const double pi = std::acos(-1.0);
    struct Knob {
        uint32_t id;
        int x, y;            // where the icon lies on the face
        double turned_to;    // degrees, clockwise from 3 o'clock, y down
        double painted_at;
    } knobs[] = {
        {0x2000, 147, 154, 205, 180},  // KTS: upper left; the face shows MIN, to the left
        {0x2003, 147, 154, 155, 180},  // OFF: lower left
        {0x2006, 35, 153, 315, 0},     // HOLD: upper right; the face shows NORM, to the right
    };
    for (const Knob& k : knobs) {
        SCOPED_TRACE(::testing::Message() << std::hex << k.id);
        const BitmapResource knob = bitmap_resource(module->handle(), k.id);
        ASSERT_EQ(knob.indices.size(), 31u * 31u);
        int matched = 0;
        int compared = 0;
        for (int y = 0; y < 31; ++y) {
            for (int x = 0; x < 31; ++x) {
                // Measures from the pixel's centre to the pivot in the middle of the 31 by 31
                // picture, so pixel 15,15 is at distance 0. Between 12.0 and 14.5 the edge is not
                // judged either way.
                const double r = std::hypot(x + 0.5 - 15.5, y + 0.5 - 15.5);
                if (r > 14.5) {
                    EXPECT_TRUE(knob.black_at(x, y)) << "outside the knob at " << x << "," << y;
                } else if (r < 12.0) {
                    EXPECT_FALSE(knob.black_at(x, y)) << "inside the knob at " << x << "," << y;
                }
                if (r >= 11.8 && r <= 12.6) {  // the skirt, clear of both bars
                    ++compared;
                    const RGBQUAD a = knob.colour_at(x, y);
                    const RGBQUAD b = face.colour_at(k.x + x, k.y + y);
                    // Adds 1 when each channel is within 24 of the face pixel under it; the icon's
                    // position turns picture coordinates into face coordinates.
                    matched += std::abs(a.rgbRed - b.rgbRed) < 24 && std::abs(a.rgbGreen - b.rgbGreen) < 24 &&
                               std::abs(a.rgbBlue - b.rgbBlue) < 24;
                }
            }
        }
        // Allows one pixel in five to differ, since the skirt is compared in a turned picture.
        EXPECT_GE(matched, compared * 8 / 10) << "skirt pixels matching the face: " << matched << " of " << compared;

        // Gives the pixel at an angle and radius from the pivot. With y pointing down, growing
        // angles turn clockwise: 180 degrees at radius 5 is pixel 10,15, and 205 degrees is 10,13,
        // up and to the left.
        auto along = [&](double degrees, double radius) {
            const double a = degrees * pi / 180.0;
            return std::pair{static_cast<int>(std::floor(15.5 + radius * std::cos(a))),
                             static_cast<int>(std::floor(15.5 + radius * std::sin(a)))};
        };
        // These radii lie inside the opaque disc. The picture must show its index at the new angle
        // and hide the painted one at the old angle, or the knob would seem to have two.
        for (double radius : {5.0, 7.0, 9.0}) {
            const auto [tx, ty] = along(k.turned_to, radius);
            EXPECT_TRUE(bright(knob.colour_at(tx, ty))) << "index of the picture at radius " << radius;
            EXPECT_FALSE(bright(face.colour_at(k.x + tx, k.y + ty))) << "the face has no index there";
            const auto [px, py] = along(k.painted_at, radius);
            EXPECT_TRUE(bright(face.colour_at(k.x + px, k.y + py))) << "index of the face at radius " << radius;
            EXPECT_FALSE(bright(knob.colour_at(px, py))) << "the picture covers the painted index";
        }
    }
}

}  // namespace
