// Scenarios: timed steps run against a panel at a fixed update rate.
//
//   title Approach with flaps and autopilot
//   rate 30                          ; updates per second (default 30)
//   at 0     set airspeed_kt = 160   ; a variable: a name (panelhost tokens),
//                                    ; or the token, decimal or 0x hex
//   at 0     ramp airspeed_kt to 110 over 40   ; linear from its value then, seconds
//   at 5     click 520, 60           ; a panel pixel, or by name: the middle of
//   at 5     click mybuttons ap_on     ; the gauge's area sending the event, or
//   at 5     click mymodule area 3  ; of its area N (as inspect PANEL lists them)
//   at 9     fail instrument_failure ; a failure key on ...
//   at 12    repair instrument_failure   ; ... and off again
//   at 5.1   expect event ap_on      ; sent since the last event expectation
//   at 5.1   expect no event         ; nothing sent since then
//   at 5.1   expect ap_engaged = 1   ; a variable, exactly ...
//   at 30    expect airspeed_kt = 120 within 0.5   ; ... or within a tolerance
//
// What a gauge shows, GAUGE being its key in the panel file (gauge03), its
// module (mymodule) or its name when that has no spaces, ELEMENT `element N` as inspect numbers them or
// the token the element reads:
//
//   at 31    expect text mymodule dme_distance_nm = 12.4   ; a readout's text,
//                                    ; trimmed, or exact "in quotes"
//   at 31    expect value mymodule airspeed_kt = 120 within 1   ; a needle's value
//   at 31    expect angle gauge00 element 3 = -90 within 2      ; its angle, degrees
//                                    ; clockwise from pointing right, -180 to 180
//   at 31    expect image mybuttons ap_engaged = 1    ; an icon's image
//   at 31    expect hidden mymodule element 2      ; or expect shown ...
//
//   at 31    expect picture fallowby airspeed.png within 2   ; the gauge's pixels
//   at 31    expect picture panel whole.png   ; or the panel's, against a PNG
//                                    ; (found in the references folder, by
//                                    ; default the scenario's), each channel
//                                    ; within N levels (default 0)
//
//   at 30    snapshot final  Final approach, flaps 25   ; NAME then a caption
//   end 60                           ; optional: run on to this time
//
// Steps come in time order. '#' and ';' start comments. A file's faults are
// reported together, up to max_file_errors of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class StepKind {
    set,
    ramp,
    click,
    fail,
    repair,
    expect_event,
    expect_no_event,
    expect_value,
    expect_shown,
    expect_picture,
    snapshot
};

// What expect_shown looks at.
enum class Shown { text, value, angle, image, hidden, visible };

enum : size_t { max_file_errors = 20 };
// The largest scenario file read.
constexpr size_t max_scenario_file = 16u << 20;

struct ScenarioStep {
    StepKind kind = StepKind::set;
    int line = 0;
    double time = 0.0;      // seconds from the start
    uint32_t token = 0;     // set, ramp, expect_value; the key of fail and repair; the event id
    double value = 0.0;     // set, ramp target, expected value
    double duration = 0.0;  // ramp
    double tolerance = 0.0; // expect_value
    int x = 0, y = 0;       // click; by name: found on the panel before the run
    std::string name;       // snapshot; the reference file of expect_picture
    std::string caption;    // snapshot
    std::string text;       // the step as written, for the log
    std::string written;    // the token, key or event as written
    // expect_shown:
    Shown shown = Shown::text;
    std::string gauge_ref;    // "gauge03" or "mymodule"
    int element = -1;         // `element N`, or -1 ...
    std::string element_ref;  // ... the token the element reads, as written
    std::string area_name;    // click GAUGE NAME: the mouse area's name
    std::string expected_text;
    bool exact_text = false;  // quoted: compared as it is, spaces and all
    int gauge = -1;           // found on the panel before the run; expect_picture: -2 the panel
};

struct Scenario {
    std::string path;
    std::string title;
    double rate = 30.0;
    double end = 0.0;  // the last step's time unless `end` says later
    std::vector<ScenarioStep> steps;

    std::string where(int line) const { return path + ":" + std::to_string(line); }
};

// Throws HostError with one line "<path>:<line>: <fault>" per fault.
Scenario parse_scenario(const std::string& text, const std::string& path);
Scenario read_scenario_file(const std::string& path);
