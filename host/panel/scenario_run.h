// Running a scenario against a panel: the simulator stand-in answers the
// key events, the steps are applied at a fixed update rate, expectations are
// checked, snapshots taken, and everything that happened is logged.
//
// At each update time t (0, 1/rate, ...): the inputs due by t (set, ramp,
// fail, repair, click) are applied in file order, running ramps move on,
// every gauge is updated, then the checks and snapshots due by t run.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "canvas.h"
#include "panel.h"
#include "scenario.h"

class PanelPainter;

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
    bool keep_snapshots = true;  // their pictures, in the result
};

ScenarioResult run_scenario(Panel& panel, const Scenario& scenario, const RunSettings& settings);

class Simulator;

// The same run one update at a time, for a caller that keeps its own clock
// (the window) and its own simulator stand-in. The panel and the simulator
// must outlive it.
class ScenarioRun {
public:
    ScenarioRun(Panel& panel, Simulator& simulator, const Scenario& scenario, const RunSettings& settings);
    ~ScenarioRun();
    ScenarioRun(const ScenarioRun&) = delete;
    ScenarioRun& operator=(const ScenarioRun&) = delete;

    // The next update: inputs due, ramps, every gauge, checks. False once
    // the scenario has ended or cannot go on.
    bool step();
    bool done() const;
    // The seconds of the next update.
    double time() const;
    // The summary line and, with an output folder, the sheet and log.
    ScenarioResult finish();
    // What has happened so far.
    const ScenarioResult& result() const { return result_; }

private:
    void apply(const ScenarioStep& step);
    void check(const ScenarioStep& step);
    void log(const std::string& line);

    struct Ramp {
        double from, to, start, duration;
    };
    Panel& panel_;
    Simulator& sim_;
    const Scenario& sc_;
    RunSettings settings_;
    std::unique_ptr<PanelPainter> painter_;
    ScenarioResult result_;
    double now_ = 0.0;
    long next_update_ = 0;
    long last_update_ = 0;
    size_t next_step_ = 0;
    std::vector<std::string>* answers_ = nullptr;
    std::map<uint32_t, Ramp> ramps_;
    size_t events_checked_ = 0;
};
