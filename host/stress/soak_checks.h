// What the soak checks after every click and every frame: the promises the
// gauges make about their pictures, written from their definitions (the
// DME's knob pictures follow its switches, one flaps needle at a time, never
// both trim lamps, the NAV/GPS lever follows token 848), and the host's own
// (text buffers whole and guarded, needles on their scales). Each broken
// promise is one line in the report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gauge_records.h"
#include "variables.h"

class Panel;
struct PanelClick;

// The DME's mouse areas, by index in its mouse list (0 is the parent).
enum : int { dme_area_mode = 1, dme_area_off = 2, dme_area_hold = 3 };
enum : uint32_t { dme_event_normal = 0x1012A, dme_event_hold = 0x1012F };

// The DME's two switches as the soak expects them to be.
struct DmeModel {
    enum Mode { off = 0, min = 1, kts = 2 };
    int mode = off;
    bool hold = false;

    // A click in the DME area of that index: the new state, and the key
    // event the click must send (0: none).
    uint32_t click(int area);
    std::string describe() const;  // "MIN, HOLD"
};

// Tokens the soak's checks read.
enum : uint32_t { token_flaps_enable_a = 0x0A, token_flaps_enable_b = 0x301, token_nav_gps = 848 };

// Where the checked elements are: gauge index in the panel, element index
// in the gauge; -1 where the panel does not have that gauge.
struct SoakElements {
    int dme = -1, dme_kts = -1, dme_off = -1, dme_hold = -1, dme_distance = -1, dme_speed = -1;
    int flaps = -1, flaps_dial = -1, flaps_first = -1, flaps_second = -1;
    int autopilot = -1, trim_down = -1, trim_up = -1;
    int nav = -1, nav_switch = -1;
};

// Finds the gauges by name and their elements by kind and resource id. A
// gauge of a known name without the expected element is a problem line.
SoakElements find_soak_elements(const Panel& panel, std::vector<std::string>& problems);
// "DME knobs (gauge03), flaps needles (gauge01), ..." for the report.
std::string describe_checks(const Panel& panel, const SoakElements& elements);

struct SoakReport {
    uint64_t checks = 0;
    uint64_t failures = 0;
    std::vector<std::string> lines;  // the first max_lines failures
    size_t max_lines = 50;

    void fail(const std::string& line);
};

// The variables as the gauges read them in the last update.
struct UpdateInputs {
    double enable_a = 0.0, enable_b = 0.0, nav_source = 0.0;
};
UpdateInputs inputs_now(Panel& panel);

// After a frame: every check. `when` starts each line ("frame 12").
void check_frame(const Panel& panel, const SoakElements& el, const DmeModel& dme, const UpdateInputs& in,
                 SoakReport& report, const std::string& when);

// Each check on its own, for check_frame and for tests.
void check_dme_knobs(const Panel& panel, const SoakElements& el, const DmeModel& dme, SoakReport& report,
                     const std::string& when);
void check_dme_readouts(const Panel& panel, const SoakElements& el, const DmeModel& dme, SoakReport& report,
                        const std::string& when);
void check_flaps(const Panel& panel, const SoakElements& el, const UpdateInputs& in, SoakReport& report,
                 const std::string& when);
void check_trim_lamps(const Panel& panel, const SoakElements& el, SoakReport& report, const std::string& when);
void check_nav_gps(const Panel& panel, const SoakElements& el, const UpdateInputs& in, SoakReport& report,
                   const std::string& when);
void check_text_buffers(const Panel& panel, SoakReport& report, const std::string& when);
void check_needles(const Panel& panel, SoakReport& report, const std::string& when);

// Where a click was aimed: a gauge (-1: outside every gauge) and the
// background pixel in it.
struct ClickAim {
    int gauge = -1;
    int x = 0, y = 0;
};

// The mouse record a click at background pixel (x, y) of the gauge must
// trigger, read from the gauge's own list: the first clickable child whose
// box holds the pixel, or -1.
int expected_area(const Panel& panel, int gauge, int x, int y);

// After one click: where it went, the area it triggered, the events it sent,
// and for the DME the model's step and its knob pictures.
void check_click(const Panel& panel, const SoakElements& el, const PanelClick& click, const ClickAim& aim,
                 const std::vector<KeyEvent>& sent, DmeModel& dme, SoakReport& report, const std::string& when);
