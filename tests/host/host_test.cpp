// The host against the fixture modules (services, variables, callbacks,
// guards, mouse, failures, v800); the real gauges' pictures are the
// rendered tests'.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "runtime/guard.h"
#include "runtime/image_bounds.h"
#include "runtime/needle.h"
#include "panel/panel.h"
#include "panel/panel_painter.h"
#include "rig.h"
#include "drawing/scaled_image.h"
#include "drawing/text.h"

namespace {

// Fixture element indices in drawing order.
enum { fx_root = 0, fx_plate = 1, fx_lamp = 2, fx_needle = 3, fx_readout = 4 };
// Keys for Variables::set. The tests use them to steer the fixtures: the lamp token picks an icon
// image, the needle token moves the needle (fx_v800 reads the same one), the text token fills the
// readout, and the mode token makes fx_good misbehave with modes 1 to 4.
constexpr uint32_t fx_lamp_token = 0x500, fx_needle_token = 0x501, fx_mode_token = 0x502, fx_text_token = 0x503;

// Pixels are 0xAARRGGBB and compared whole, so a picture must also be fully opaque to match: a red
// of 0x00C81E1E would fail.
constexpr uint32_t red = 0xFFC81E1E, green = 0xFF1EC81E, blue = 0xFF1E1EC8, white = 0xFFFFFFFF;

// ---------------------------------------------------------------- needle math

TEST(Calibration, InterpolatesTheShortWayAndHoldsTheEnds)
{
    // Pivot (0,0); entries right, down, left: a 180-degree clockwise scale.
    NonlinearityPoint table[] = {{10, 0, 0.0, 0}, {0, 10, 10.0, 0}, {-10, 0, 30.0, 0}};
    // Screen y grows downwards, so the three points lie at 0, 90 and 180 degrees. Between entries
    // the angle is linear in the value: 20 is halfway from 10 to 30, giving 90 + 45 = 135. Values
    // below the first entry or above the last stay at that entry's angle, which is why -7 gives 0
    // and 99 gives 180.
    Calibration c = make_calibration({0, 0}, table, 3);
    struct Case {
        double value, angle;
    } cases[] = {{0, 0}, {5, 45}, {10, 90}, {20, 135}, {30, 180}, {-7, 0}, {99, 180}};
    for (Case k : cases) {
        EXPECT_NEAR(angle_for(c, k.value, -1), k.angle, 1e-9) << k.value;
    }
    // The third argument is the angle to keep when the value is not a number. NaN compares false
    // with everything, so it can't be left to the range checks that hold the ends.
    EXPECT_EQ(angle_for(c, std::numeric_limits<double>::quiet_NaN(), 77.0), 77.0);
    // Crossing the +-180 seam still goes the short way.
    NonlinearityPoint seam[] = {{-10, 1, 0.0, 0}, {-10, -1, 1.0, 0}};
    // The two points lie at about 174.3 and -174.3 degrees, so their raw difference is -348.6. The
    // stored angles must differ by +11.4 instead, or the needle would sweep almost a full turn
    // between two neighbouring entries.
    Calibration s = make_calibration({0, 0}, seam, 2);
    EXPECT_NEAR(s.angles[1] - s.angles[0], 2 * std::atan2(1.0, 10.0) * 180 / 3.14159265358979323846, 1e-9);
    // The arguments are current, target and largest step. A target nearer than the step is reached
    // exactly, without overshoot (10 to 12), and a step of 0 means no limit, so 300 is reached at
    // once.
    EXPECT_DOUBLE_EQ(slew(10, 30, 6), 16);
    EXPECT_DOUBLE_EQ(slew(10, -30, 6), 4);
    EXPECT_DOUBLE_EQ(slew(10, 12, 6), 12);
    EXPECT_DOUBLE_EQ(slew(10, 300, 0), 300);
}

// ---------------------------------------------------------------- image bounds

// A record is followed only where every byte of it lies in sections that
// allow the access: sections that touch may be spanned, a gap between them
// may not.
TEST(ImageBounds, RecordsAndStringsStayInSectionsThatAllowTheAccess)
{
    // The filler is non-zero so that a string scan finds no terminator except the one the test
    // writes below.
    std::vector<char> memory(0x6000, 'x');
    PeImage image;
    image.image_size = 0x6000;
    image.sections = {{".text", 0x1000, 0x1000, access_read | access_execute},
                      {".data", 0x2000, 0x1000, access_read | access_write},
                      {".rdata", 0x4000, 0x800, access_read}};  // a gap before it
    const ImageBounds b = ImageBounds::of_image(memory.data(), image);
    // Ends are exclusive: 0x47FC + 4 is 0x4800, the end of .rdata, so 4 bytes pass and 5 do not.
    // The reasons have an order: leaving the image is told before leaving the sections, as the row
    // at 0x5FFF shows. With SIZE_MAX, start plus size wraps round, so a check that simply adds
    // them would wrongly let the record through.
    const struct {
        uint32_t rva;
        size_t size;
        uint32_t access;
        const char* why;  // nullptr: allowed
    } cases[] = {
        {0x2000, 16, access_write, nullptr},
        {0x1FF8, 16, access_read, nullptr},  // .text into .data
        {0x1FF8, 16, access_write, "in a section that is not writable"},
        {0x1FF8, 16, access_execute, "in a section that is not executable"},
        {0x2FFF, 1, access_write, nullptr},
        {0x2FF8, 16, access_read, "outside the module's sections"},  // .data into the gap
        {0x3800, 4, access_read, "outside the module's sections"},
        {0x3FFC, 8, access_read, "outside the module's sections"},  // the gap into .rdata
        {0x47FC, 4, access_read, nullptr},
        {0x47FC, 5, access_read, "outside the module's sections"},
        {0x0800, 4, access_read, "outside the module's sections"},  // the headers
        {0x5FFF, 2, access_read, "outside the module's image"},
        {0x6000, 1, access_read, "outside the module's image"},
        {0x2000, SIZE_MAX, access_read, "outside the module's image"},
    };
    for (const auto& c : cases) {
        const void* p = memory.data() + c.rva;
        EXPECT_EQ(b.allows(p, c.size, c.access), c.why == nullptr) << hex(c.rva) << " + " << c.size;
        if (c.why) {
            EXPECT_EQ(b.why_not(p, c.size, c.access), c.why) << hex(c.rva) << " + " << c.size;
        }
    }
    EXPECT_FALSE(b.allows(memory.data() - 1, 1, access_read));
    EXPECT_EQ(b.why_not(memory.data() - 1, 1, access_read), "outside the module's image");
    // A name may end on the last byte of its section, at most max long.
    memory[0x47FF] = 0;
    // The terminator at 0x47FF is 15 bytes after 0x47F0. The length leaves it out and the maximum
    // counts only characters, so a maximum of 15 finds the name and 14 gives -1.
    EXPECT_EQ(b.string_length(memory.data() + 0x47F0, 15), 15);
    EXPECT_EQ(b.string_length(memory.data() + 0x47F0, 14), -1);
    // Only 16 bytes remain before .data ends at 0x3000. The scan has to give up there, well short
    // of its maximum of 100, instead of reading on into the gap.
    EXPECT_EQ(b.string_length(memory.data() + 0x2FF0, 100), -1);  // into the gap
}

// ---------------------------------------------------------------- services

TEST(Services, CalledInLifecycleOrder)
{
    Rig rig;
    ASSERT_TRUE(rig.start(fixture_path("fx_good")));
    ASSERT_TRUE(rig.frames(1));
    ASSERT_TRUE(rig.gauge->kill());
    // The log is compared entry by entry, so the test runs exactly one frame: another would add
    // its own update, generate and plot entries. At the end the mouse list is unregistered before
    // the elements are killed.
    std::vector<std::string> expected = {
        "element_list_query", "element_list_install", "mouse_list_install", "mouse_list_register",
        "element_list_initialize", "initialize_var", "lookup_var", "element_list_update", "element_list_generate",
        "element_list_plot", "mouse_list_unregister", "element_list_kill"};
    EXPECT_EQ(rig.gauge->service_log(), expected);
    // The host's fields are put back as stored.
    EXPECT_EQ(reinterpret_cast<StaticImageElement*>(rig.element(fx_root))->loaded_image, nullptr);
    EXPECT_EQ(reinterpret_cast<StringElement*>(rig.element(fx_readout))->text_buffer, nullptr);
}

TEST(Services, InstallFillsLoadedImageAndTextBuffer)
{
    Rig rig;
    ASSERT_TRUE(rig.start(fixture_path("fx_good")));
    auto* root = reinterpret_cast<StaticImageElement*>(rig.element(fx_root));
    ASSERT_NE(root->loaded_image, nullptr);
    // The size is read from 4 bytes into the loaded image block by raw offset, without a host type
    // for the whole block, so moving that field breaks this test even if the host's own code still
    // agrees with itself.
    auto* size = reinterpret_cast<PixelSize*>(static_cast<char*>(root->loaded_image) + 4);
    EXPECT_EQ(size->cx, 64);
    EXPECT_EQ(size->cy, 64);
    EXPECT_NE(reinterpret_cast<StringElement*>(rig.element(fx_readout))->text_buffer, nullptr);
    // The mouse parent is sized from that background size.
    const PixelBox& box = rig.gauge->mouse().parent_box;
    EXPECT_EQ(box.width, 64);
    EXPECT_EQ(box.height, 64);
    // Each icon image k is resource_id + 3k.
    EXPECT_EQ(rig.gauge->state(fx_lamp).images[1].id, 0x303u);
}

TEST(Services, KillAndInstallAgainRepeatsTheInstall)
{
    Rig rig;
    ASSERT_TRUE(rig.start(fixture_path("fx_good")));
    ASSERT_TRUE(rig.frames(2));
    ASSERT_TRUE(rig.gauge->kill());
    ASSERT_TRUE(rig.gauge->install()) << rig.gauge->error();
    ASSERT_TRUE(rig.frames(1));
    int installs = 0, registers = 0;
    // The log runs on across kill and the second install, so each of these services must appear
    // twice. A count of 1 would mean the second install skipped a step, or that the log had been
    // cleared.
    for (const std::string& s : rig.gauge->service_log()) {
        installs += s == "element_list_install";
        registers += s == "mouse_list_register";
    }
    EXPECT_EQ(installs, 2);
    EXPECT_EQ(registers, 2);
}

TEST(Services, Version800OrderAndNotifications)
{
    Rig rig;
    ASSERT_TRUE(rig.start(fixture_path("fx_v800")));
    ASSERT_TRUE(rig.frames(1));
    ASSERT_TRUE(rig.gauge->kill());
    // Here the key events are part of the lifecycle: one follows the install, one follows the
    // initialization, and one comes before the elements are killed. No mouse list services appear,
    // although this fixture can be clicked too.
    std::vector<std::string> expected = {"element_list_query", "element_list_install", "trigger_key_event",
                                         "element_list_initialize", "trigger_key_event", "element_list_update",
                                         "element_list_generate", "element_list_plot", "trigger_key_event",
                                         "element_list_kill"};
    EXPECT_EQ(rig.gauge->service_log(), expected);
    const auto& events = rig.variables.key_events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].id, 0x10500u + notify_installed);
    EXPECT_EQ(events[1].id, 0x10500u + notify_initialized);
    EXPECT_EQ(events[2].id, 0x10500u + notify_killing);
    EXPECT_EQ(rig.gauge->layout().elements[0].size, 96u);
    EXPECT_EQ(rig.gauge->layout().elements[1].size, 236u);
}

TEST(Services, Version800NeedleShowsItsElementCallbackResult)
{
    Rig rig;
    ASSERT_TRUE(rig.start(fixture_path("fx_v800")));
    // The value is set after start, so the next frame picks it up. The element callback turns 25
    // into 50, and the needle must follow that result and not the raw variable. The direction is
    // then measured from the picture as well, with 1.5 degrees of slack because the tip is found
    // among whole pixels.
    rig.variables.set(fx_needle_token, 25);
    ASSERT_TRUE(rig.frames(1));  // no slew limit
    EXPECT_DOUBLE_EQ(rig.gauge->state(1).value, 50);
    EXPECT_NEAR(rig.gauge->state(1).angle, 45, 1e-9);
    EXPECT_NEAR(angle_between(needle_tip_direction(rig, 1), 45), 0, 1.5);
}

// ---------------------------------------------------------------- variables

TEST(Variables, ElementVariablesAreBoundAndRefreshed)
{
    Rig rig;
    rig.variables.set(fx_needle_token, 50);
    ASSERT_TRUE(rig.start(fixture_path("fx_good")));
    auto* needle = reinterpret_cast<NeedleElement*>(rig.element(fx_needle));
    // The element points straight at the cell held by Variables, so that cell must not move while
    // the gauge is in use. The element's own copy changes only with a frame: after 50 and then 75,
    // var_old holds 50 and var_value 75.
    EXPECT_EQ(needle->source_var.var_ptr, rig.variables.cell(fx_needle_token));
    ASSERT_TRUE(rig.frames(1));
    EXPECT_EQ(needle->source_var.var_value, 50);
    rig.variables.set(fx_needle_token, 75);
    ASSERT_TRUE(rig.frames(1));
    EXPECT_EQ(needle->source_var.var_old, 50);
    EXPECT_EQ(needle->source_var.var_value, 75);
    EXPECT_EQ(rig.gauge->state(fx_needle).value, 75);
}

TEST(Variables, ReadoutGetsTheFirstVariableAndItsTextIsShown)
{
    Rig rig;
    rig.variables.set(fx_text_token, 42);
    ASSERT_TRUE(rig.start(fixture_path("fx_good")));
    ASSERT_TRUE(rig.frames(1));
    EXPECT_EQ(rig.gauge->state(fx_readout).shown_text, "  42");
    Canvas c = rig.picture();
    int lit = 0;
    for (int y = 48; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            lit += (c.at(x, y) & 0xFFFFFF) > 0x808080;
        }
    }
    EXPECT_GT(lit, 10);
}

TEST(Variables, IconImageFromTheRoundedClampedValue)
{
    Rig rig;
    ASSERT_TRUE(rig.start(fixture_path("fx_good")));
    // The value is rounded and then held within the two images, so 0.6 and 7 both give image 1,
    // and -3 gives image 0. NaN and infinity need care: converting either to an integer is
    // undefined in C++, so they must be dealt with before the conversion.
    struct Case {
        double value;
        int image;
    } cases[] = {{0, 0}, {0.4, 0}, {0.6, 1}, {1, 1}, {7, 1}, {-3, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
                 {std::numeric_limits<double>::infinity(), 1}};
    for (Case k : cases) {
        rig.variables.set(fx_lamp_token, k.value);
        ASSERT_TRUE(rig.frames(1));
        EXPECT_EQ(rig.gauge->icon_image(fx_lamp), k.image) << k.value;
        EXPECT_EQ(rig.picture().at(10, 10), k.image ? white : blue) << k.value;
    }
}

TEST(Variables, AssignmentsFromTheCommandLine)
{
    // Tokens may be decimal or hexadecimal (0x8A is 138), values only decimal, inf or nan. The
    // whole text must be used up, so "1.5z" fails. 4294967296 is one more than 32 bits can hold,
    // and -1 must be refused outright because strtoul, for one, accepts a minus sign and wraps it
    // to 4294967295.
    struct Case {
        const char* text;
        bool ok;
        uint32_t token;
        double value;
    } cases[] = {
        {"0x8A=900", true, 0x8A, 900},   {"138=1e3", true, 138, 1000},  {"848=-2.5", true, 848, -2.5},
        {"5=inf", true, 5, INFINITY},    {"5=-inf", true, 5, -INFINITY}, {"0xffffffff=0", true, 0xFFFFFFFF, 0},
        {"5=", false, 0, 0},             {"=5", false, 0, 0},           {"x=1", false, 0, 0},
        {"0x8A=0x10", false, 0, 0},      {"4294967296=1", false, 0, 0}, {"-1=2", false, 0, 0},
        {"5=1.5z", false, 0, 0},         {"138", false, 0, 0},
    };
    for (const Case& k : cases) {
        uint32_t token = 0;
        double value = 0;
        ASSERT_EQ(parse_assignment(k.text, token, value), k.ok) << k.text;
        if (k.ok) {
            EXPECT_EQ(token, k.token) << k.text;
            EXPECT_EQ(value, k.value) << k.text;
        }
    }
    uint32_t token;
    double value;
    ASSERT_TRUE(parse_assignment("0x8A=nan", token, value));
    // NaN needs its own check because it is unequal even to itself, so EXPECT_EQ in the table loop
    // would fail on a correct result.
    EXPECT_TRUE(std::isnan(value));
}

// ---------------------------------------------------------------- guards

struct GuardCase {
    double mode;
    // Text that must occur somewhere after the module name in the error line. In the service case,
    // slot 30 is byte 120 because the table holds 4-byte pointers in this 32-bit process.
    const char* fault;
};

class Guards : public ::testing::TestWithParam<GuardCase> {};

TEST_P(Guards, AModuleFaultStopsTheGaugeWithOneLine)
{
    Rig rig;
    ASSERT_TRUE(rig.start(fixture_path("fx_good")));
    // A good frame comes first, so the failure that follows can be put down to the mode alone and
    // not to the install.
    ASSERT_TRUE(rig.frames(1));
    rig.variables.set(fx_mode_token, GetParam().mode);
    EXPECT_FALSE(rig.gauge->frame());
    const std::string& error = rig.gauge->error();
    EXPECT_EQ(error.rfind("fx_good.gau: ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().fault), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_TRUE(rig.gauge->failed());
    EXPECT_FALSE(rig.gauge->frame());  // stays stopped
    // The host itself is unharmed: the same module runs again afterwards.
    rig.gauge.reset();
    rig.variables.set(fx_mode_token, 0);
    // Only the first gauge has been destroyed; its module is still open when the same path is
    // opened a second time, so a fault must not leave behind anything that spoils the module for
    // another gauge.
    Rig again;
    ASSERT_TRUE(again.start(fixture_path("fx_good")));
    EXPECT_TRUE(again.frames(3));
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, Guards,
    ::testing::Values(GuardCase{1, "needle callback of element 3 (needle): crashed: access violation writing 0x00000010"},
                      GuardCase{2, "update_routine: called service slot 30 (byte 120), which this host does not provide"},
                      GuardCase{3, "string callback of element 4 (string): wrote past its text buffer of 5 bytes"},
                      GuardCase{4, "string callback of element 4 (string): left its text without a NUL"}));

// The window makes module calls from two threads, one at a time: a fault
// on a thread that is not inside the call is not the call's, and is left
// to that thread's own handlers.
TEST(GuardThreads, AFaultOnAnotherThreadIsNotTheCalls)
{
    // Both events are manual-reset and start unsignalled, so a signal sent before the other side
    // waits is not lost. The struct lives on this thread's stack and the other thread writes to
    // it, so the test waits for that thread before returning.
    struct Shared {
        HANDLE inside = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        bool returned = false;
        std::string error;
    } shared;
    HANDLE caller = CreateThread(
        nullptr, 0,
        [](void* p) WINAPI -> DWORD {
            Shared& s = *static_cast<Shared*>(p);
            const CallSite site{nullptr, nullptr, nullptr, "a call that waits"};
            // Between the two events the other thread stays inside a guarded call, which is the
            // state the test needs while this thread raises its fault. The wait has a time limit,
            // so a broken test ends instead of hanging.
            s.returned = guarded(site, [&] {
                SetEvent(s.inside);
                WaitForSingleObject(s.release, 10000);
            }, s.error);
            return 0;
        },
        &shared, 0, nullptr);
    ASSERT_NE(caller, nullptr);
    ASSERT_EQ(WaitForSingleObject(shared.inside, 10000), WAIT_OBJECT_0);
    // It is static because the handler has to convert to a plain function pointer, which a lambda
    // with captures can't do.
    static bool handled_here = false;
    // The first argument 0 puts this handler last in the vectored list, so handlers already in
    // that list see the fault first. If one of them claimed it for the guarded call, handled_here
    // would stay false.
    PVOID own = AddVectoredExceptionHandler(0, [](EXCEPTION_POINTERS* info) WINAPI -> LONG {
        if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
        handled_here = true;
        return EXCEPTION_CONTINUE_EXECUTION;
    });
    // An access violation carries two values: 1 for a write, then the address. Raised with flags
    // 0, the exception is continuable, so once the handler says to continue, execution goes on
    // after RaiseException.
    const ULONG_PTR where[2] = {1, 0x10};
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 2, where);
    RemoveVectoredExceptionHandler(own);
    SetEvent(shared.release);
    EXPECT_EQ(WaitForSingleObject(caller, 10000), WAIT_OBJECT_0);
    CloseHandle(caller);
    EXPECT_TRUE(handled_here);
    EXPECT_TRUE(shared.returned) << shared.error;
    CloseHandle(shared.inside);
    CloseHandle(shared.release);
}

// ---------------------------------------------------------------- drawing

TEST(Drawing, HiddenParentChildStillDrawn)
{
    Rig rig;
    rig.variables.set(fx_lamp_token, 0);
    ASSERT_TRUE(rig.start(fixture_path("fx_good")));
    ASSERT_TRUE(rig.frames(1));
    Canvas c = rig.picture();
    EXPECT_EQ(c.at(25, 25), red);   // plate hidden: the root shows
    EXPECT_EQ(c.at(10, 10), blue);  // its child lamp is drawn
    rig.element(fx_plate)->image_flags &= ~image_flag_hidden;
    // No frame is needed after the flag changes, because picture() plots anew before it draws. A
    // bare draw() would still show the plate hidden.
    c = rig.picture();
    EXPECT_EQ(c.at(25, 25), green);
    EXPECT_EQ(c.at(10, 10), blue);  // children after their parent
}

TEST(Drawing, ScaledDrawingKeepsTheLayout)
{
    Rig rig;
    ASSERT_TRUE(rig.start(fixture_path("fx_good")));
    ASSERT_TRUE(rig.frames(1));
    Canvas c(200, 200, 0xFF000000u);
    // Only positions inside the gauge are scaled, not the offset. Canvas pixel (30, 40) is
    // therefore gauge pixel (10, 10), inside the lamp, while x = 140 lies beyond the 64 * 2 = 128
    // pixels of the drawn gauge.
    ASSERT_TRUE(rig.gauge->draw(c, 10, 20, 2.0));
    EXPECT_EQ(c.at(10 + 20, 20 + 20), blue);   // lamp (4..20) at twice the size
    EXPECT_EQ(c.at(10 + 100, 20 + 10), red);   // root
    EXPECT_EQ(c.at(5, 5), 0xFF000000u);        // left of the offset
    EXPECT_EQ(c.at(10 + 130, 20 + 20), 0xFF000000u);  // past 128 pixels
}

// What is drawn is what the draw routine plotted: a gauge whose draw routine
// never calls element_list_plot draws nothing and is reported once, in one
// line naming it; a good gauge's picture stays as plotted until it plots again.
TEST(Drawing, OnlyWhatTheDrawRoutinePlottedIsDrawn)
{
    constexpr uint32_t marker = 0xFF123456u;
    auto untouched = [](const Canvas& c) {
        return std::all_of(c.pixels.begin(), c.pixels.end(), [](uint32_t p) { return p == marker; });
    };
    for (const char* fixture : {"fx_empty_draw", "fx_good"}) {
        SCOPED_TRACE(fixture);
        const bool empty = std::string(fixture) == "fx_empty_draw";
        Rig rig;
        std::vector<std::string> reports;
        // The gauge is opened without being installed, so that on_report is in place before any
        // module routine runs during install or a frame.
        ASSERT_TRUE(rig.open(fixture_path(fixture)));
        rig.gauge->on_report = [&](const std::string& line) { reports.push_back(line); };
        ASSERT_TRUE(rig.gauge->install()) << rig.gauge->error();
        ASSERT_TRUE(rig.frames(5));
        Canvas c(64, 64, marker);
        // Drawing succeeds even when nothing was plotted: the canvas is simply left alone, and the
        // gauge is reported but not failed.
        ASSERT_TRUE(rig.gauge->draw(c, 0, 0, 1.0)) << rig.gauge->error();
        Canvas scaled(160, 160, marker);
        ASSERT_TRUE(rig.gauge->draw(scaled, 0, 0, 2.5)) << rig.gauge->error();
        const auto& log = rig.gauge->service_log();
        const bool plotted = std::find(log.begin(), log.end(), "element_list_plot") != log.end();
        EXPECT_EQ(plotted, !empty);
        EXPECT_EQ(untouched(c), empty);
        EXPECT_EQ(untouched(scaled), empty);
        if (empty) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0], std::string(fixture) + ".gau: gauge \"fixture\": its draw_routine did not call "
                                  "element_list_plot, so nothing new is drawn");
            EXPECT_FALSE(rig.gauge->failed());
        } else {
            EXPECT_TRUE(reports.empty());
            // Changed after the last plot: not drawn until the next one.
            rig.element(fx_plate)->image_flags &= ~image_flag_hidden;
            Canvas before(64, 64, marker);
            ASSERT_TRUE(rig.gauge->draw(before, 0, 0));
            EXPECT_EQ(before.at(25, 25), red);
            ASSERT_TRUE(rig.frames(1));
            Canvas after(64, 64, marker);
            ASSERT_TRUE(rig.gauge->draw(after, 0, 0));
            EXPECT_EQ(after.at(25, 25), green);
        }
    }
}

// On a panel: the line names the panel file and line, comes once however
// many frames, and the gauge's place keeps the panel colour, scaled or not.
TEST(Drawing, APanelGaugeThatPlotsNothingIsReportedOnceAndLeavesThePanelColour)
{
    const std::string path = std::string(TEST_OUTPUT_DIR) + "/empty_draw_panel.ini";
    {
        std::ofstream out(path);
        out << "[panel]\nsize=300,200\nbackground_color=10,20,30\n"
               "gauge00=fx_empty_draw!fixture, 10, 10, 64\n"
               "gauge01=fx_good!fixture, 100, 10, 160\n";
    }
    std::unique_ptr<Panel> panel;
    try {
        panel = Panel::load(path, FIXTURE_DIR);
    } catch (const HostError& e) {
        FAIL() << e.what();
    }
    std::vector<std::string> reports;
    panel->on_report = [&](const std::string& line) { reports.push_back(line); };
    PanelPainter painter;
    for (int f = 0; f < 5; ++f) {
        ASSERT_TRUE(panel->frame()) << panel->error();
        ASSERT_TRUE(painter.paint(*panel)) << painter.error();
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], path + ":4: fx_empty_draw.gau: gauge \"fixture\": its draw_routine did not call "
                                 "element_list_plot, so nothing new is drawn");
    EXPECT_TRUE(panel->reported());
    const Canvas* c = painter.paint(*panel);
    const uint32_t colour = 0xFF0A141Eu;
    for (int y = 10; y < 74; ++y) {
        for (int x = 10; x < 74; ++x) ASSERT_EQ(c->at(x, y), colour) << x << "," << y;
    }
    // Relative to its corner the pixel is (100, 20). Divided by 2.5 that is (40, 8) in the gauge,
    // where only the red root shows.
    EXPECT_EQ(c->at(100 + 100, 10 + 20), red);  // the good one, at 2.5 x, is drawn
}

TEST(Drawing, PlottingAnElementOtherThanTheRootStopsTheGauge)
{
    Rig rig;
    ASSERT_TRUE(rig.start(fixture_path("fx_plot_child")));
    // Install succeeds and the fault appears only when the draw routine runs. Nothing plotted by
    // that frame may reach a canvas afterwards, which the untouched pixels below confirm.
    EXPECT_FALSE(rig.gauge->frame());
    EXPECT_TRUE(rig.gauge->failed());
    EXPECT_EQ(rig.gauge->error(), "fx_plot_child.gau: draw_routine: element_list_plot was handed an element that is "
                                  "not the gauge's root");
    Canvas c(64, 64, 0xFF123456u);
    rig.gauge->draw(c, 0, 0);
    EXPECT_TRUE(std::all_of(c.pixels.begin(), c.pixels.end(), [](uint32_t p) { return p == 0xFF123456u; }));
}

// A scaled readout is GDI's drawing of the text in the scaled box, with the
// font fitted to it: the same pixels as drawing that box alone, not a
// resampled small one.
TEST(Drawing, ScaledTextIsDrawnAtTheScaledBox)
{
    Rig rig;
    rig.variables.set(fx_text_token, 42);
    ASSERT_TRUE(rig.start(fixture_path("fx_good")));
    ASSERT_TRUE(rig.frames(1));
    const auto* s = reinterpret_cast<const StringElement*>(rig.element(fx_readout));
    const TextStyle style = text_style(*s);
    // 65/64 is there for rounding: it makes the gauge just one pixel larger, so a box edge rounded
    // differently by the two drawings would show up as differing pixels.
    for (double scale : {1.0, 1.5, 2.5, 3.0, 65.0 / 64.0}) {
        SCOPED_TRACE(scale);
        const Box box = scaled_box(s->header.position.x, s->header.position.y, s->box_size.cx, s->box_size.cy, scale);
        Canvas c(static_cast<int>(64 * scale) + 1, static_cast<int>(64 * scale) + 1);
        ASSERT_TRUE(rig.gauge->draw(c, 0, 0, scale));
        const int w = box.x1 - box.x0, h = box.y1 - box.y0;
        Canvas alone(w, h);
        std::string error;
        ASSERT_TRUE(draw_text(alone, 0, 0, w, h, "  42", style, error)) << error;
        int differ = 0, lit = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Alpha is forced on for the text drawn alone, so the comparison turns on colour
                // there, while the gauge's own pixel must already be opaque.
                differ += c.at(box.x0 + x, box.y0 + y) != (alone.at(x, y) | 0xFF000000u);
                lit += (alone.at(x, y) & 0xFFFFFF) > 0x808080;
            }
        }
        EXPECT_EQ(differ, 0);
        // The number of lit pixels should grow with the area, so the limit goes with the square of
        // the scale: more than 10 at 1.0, more than 90 at 3.0.
        EXPECT_GT(lit, 10 * scale * scale);
        int height = 0;
        chosen_face(style, w, h, &height);
        EXPECT_GE(height, static_cast<int>(10 * scale));  // the font grew with the box
    }
}

TEST(Drawing, ReadoutFontIsFixedPitchAndFits)
{
    TextStyle style;
    style.face = "Courier New";
    style.char_count = 4;
    int height = 0;
    bool fixed = false;
    std::string face = chosen_face(style, 80, 30, &height, &fixed);
    EXPECT_TRUE(fixed) << face;
    EXPECT_GT(height, 10);
    // Windows substitutes another font for an unknown face name, and that may be proportional. The
    // readout's columns need equal widths, so the substitute must be fixed pitch as well.
    style.face = "No Such Face At All";
    chosen_face(style, 80, 30, &height, &fixed);
    EXPECT_TRUE(fixed);
}

// ---------------------------------------------------------------- failures

TEST(Failures, EachActionChangesItsElement)
{
    for (bool failed : {false, true}) {
        Rig rig;
        rig.failures.set(1, failed);
        rig.variables.set(fx_lamp_token, 1);
        rig.variables.set(fx_needle_token, 100);
        rig.variables.set(fx_text_token, 8888);
        ASSERT_TRUE(rig.start(fixture_path("fx_good")));
        // The needle may take several frames to reach 100 because its movement is limited, so the
        // angle is read only once it rests. Up is -90 because screen y grows downwards.
        ASSERT_TRUE(rig.settle());
        Canvas c = rig.picture();
        // action 0: lamp dark (image 0)
        EXPECT_EQ(c.at(10, 10), failed ? blue : white);
        // action 1: needle frozen at rest (right) instead of pointing up
        EXPECT_NEAR(rig.gauge->state(fx_needle).angle, failed ? 0 : -90, 1e-9);
        // action 3: text blanked
        int lit = 0;
        for (int y = 48; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Every non-black pixel counts. A blanked readout must still cover rows 48 to 63
                // with its black box, or the red root would show through and be counted.
                lit += (c.at(x, y) & 0xFFFFFF) != 0;
            }
        }
        EXPECT_EQ(lit > 0, !failed);
    }
}

// ---------------------------------------------------------------- mouse

TEST(Mouse, AClickTriggersAtMostOneChildOnce)
{
    Rig rig;
    ASSERT_TRUE(rig.start(fixture_path("fx_good")));
    ASSERT_TRUE(rig.frames(1));
    // Right and bottom edges are exclusive: x = 15 still belongs to area 1, x = 16 to area 2, and
    // x = 32 to neither. A miss, even outside the gauge, is no failure: the click returns true
    // with area -1 and no event.
    struct Case {
        int x, y, area;
        uint32_t event;  // 0: none
    } cases[] = {{5, 5, 1, 0x10400}, {20, 5, 2, 0x10401}, {15, 15, 1, 0x10400}, {16, 0, 2, 0x10401},
                 {40, 40, -1, 0},   {32, 5, -1, 0},       {-1, 5, -1, 0},      {200, 200, -1, 0}};
    for (const Case& k : cases) {
        rig.variables.clear_key_events();
        // -2 is neither an area index nor the -1 for a miss, so it shows up if click() leaves the
        // result unset.
        int area = -2;
        ASSERT_TRUE(rig.gauge->click(k.x, k.y, &area)) << rig.gauge->error();
        EXPECT_EQ(area, k.area) << k.x << "," << k.y;
        const auto& events = rig.variables.key_events();
        if (k.event) {
            ASSERT_EQ(events.size(), 1u) << k.x << "," << k.y;
            EXPECT_EQ(events[0].id, k.event);
            EXPECT_EQ(events[0].value, 0u);
        } else {
            EXPECT_TRUE(events.empty()) << k.x << "," << k.y;
        }
    }
    EXPECT_EQ(rig.gauge->mouse().help_id(), 0x77u);
}

TEST(Mouse, AreasAreLiveOnlyWhileRegistered)
{
    // open() stops before install, so the mouse areas are not yet registered and a click does
    // nothing. The count of 1 at the end shows that kill makes them dead again.
    Rig rig;
    ASSERT_TRUE(rig.open(fixture_path("fx_good")));
    EXPECT_TRUE(rig.gauge->click(5, 5));
    EXPECT_TRUE(rig.variables.key_events().empty());
    ASSERT_TRUE(rig.gauge->install());
    ASSERT_TRUE(rig.gauge->click(5, 5));
    EXPECT_EQ(rig.variables.key_events().size(), 1u);
    ASSERT_TRUE(rig.gauge->kill());
    ASSERT_TRUE(rig.gauge->click(5, 5));
    EXPECT_EQ(rig.variables.key_events().size(), 1u);
}

TEST(Mouse, Version800ListComesFromTheHeader)
{
    Rig rig;
    ASSERT_TRUE(rig.start(fixture_path("fx_v800")));
    // The install has already sent this module's lifecycle events, so they are cleared to leave
    // only the one from the click.
    rig.variables.clear_key_events();
    ASSERT_TRUE(rig.gauge->click(5, 5));
    ASSERT_EQ(rig.variables.key_events().size(), 1u);
    EXPECT_EQ(rig.variables.key_events()[0].id, 0x10600u);
    EXPECT_EQ(rig.gauge->mouse().parent_box.width, 64);
}

}  // namespace
