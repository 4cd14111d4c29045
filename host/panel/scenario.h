// Scenarios: timed steps run against a panel at a fixed update rate.
//
//   title Approach with flaps and autopilot
//   rate 30                          ; updates per second (default 30)
//   at 0     set 61 = 160            ; a variable, token decimal or 0x hex
//   at 0     ramp 61 to 110 over 40  ; linear from its value then, seconds
//   at 5     click 520, 60           ; a panel pixel
//   at 9     fail 1                  ; a failure key on ...
//   at 12    repair 1                ; ... and off again
//   at 5.1   expect event 0x10100    ; sent since the last event expectation
//   at 5.1   expect no event         ; nothing sent since then
//   at 5.1   expect 0x67 = 1         ; a variable, exactly ...
//   at 30    expect 61 = 120 within 0.5   ; ... or within a tolerance
//   at 30    snapshot final  Final approach, flaps 25   ; NAME then a caption
//   end 60                           ; optional: run on to this time
//
// Steps come in time order. '#' and ';' start comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class StepKind { set, ramp, click, fail, repair, expect_event, expect_no_event, expect_value, snapshot };

struct ScenarioStep {
    StepKind kind = StepKind::set;
    int line = 0;
    double time = 0.0;      // seconds from the start
    uint32_t token = 0;     // set, ramp, expect_value; the key of fail and repair; the event id
    double value = 0.0;     // set, ramp target, expected value
    double duration = 0.0;  // ramp
    double tolerance = 0.0; // expect_value
    int x = 0, y = 0;       // click
    std::string name;       // snapshot
    std::string caption;    // snapshot
    std::string text;       // the step as written, for the log
};

struct Scenario {
    std::string path;
    std::string title;
    double rate = 30.0;
    double end = 0.0;  // the last step's time unless `end` says later
    std::vector<ScenarioStep> steps;

    std::string where(int line) const { return path + ":" + std::to_string(line); }
};

// Throws HostError "<path>:<line>: <fault>".
Scenario parse_scenario(const std::string& text, const std::string& path);
Scenario read_scenario_file(const std::string& path);
