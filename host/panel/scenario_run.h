// Running a scenario against a panel: the simulator stand-in answers the
// key events, the steps are applied at a fixed update rate, expectations are
// checked, snapshots taken, and everything that happened is logged.
//
// At each update time t (0, 1/rate, ...): the inputs due by t (set, ramp,
// fail, repair, click) are applied in file order, running ramps move on,
// every gauge is updated, then the checks and snapshots due by t run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "canvas.h"
#include "panel.h"
#include "scenario.h"

struct Snapshot {
    std::string name;
    std::string caption;
    double time = 0.0;
    Canvas canvas;
};

struct ScenarioResult {
    int expectations = 0;
    int failed = 0;
    long updates = 0;
    std::vector<std::string> log;       // "  12.033 s  ..." lines
    std::vector<std::string> failures;  // "<scenario>:<line>: expected ..., got ..."
    std::vector<Snapshot> snapshots;
    std::string fault;                  // set when the run could not go on
    bool ok() const { return fault.empty() && failed == 0; }
};

struct RunSettings {
    bool cached = true;     // the painter's caching (same pixels either way)
    std::string out_dir;    // empty: write nothing
};

ScenarioResult run_scenario(Panel& panel, const Scenario& scenario, const RunSettings& settings);
