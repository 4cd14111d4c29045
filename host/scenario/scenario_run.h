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
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "drawing/canvas.h"
#include "drawing/contact_sheet.h"
#include "drawing/png.h"
#include "panel/panel.h"
#include "scenario/scenario.h"

class PanelPainter;
class OutputFolder;

struct Snapshot {
    std::string name;
    std::string caption;
    double time = 0.0;
    Canvas canvas;
    // Expectations that failed since the snapshot before: marked on it.
    std::vector<std::string> failed;
};

struct ExpectationResult {
    int line = 0;
    double time = 0.0;
    std::string what;  // "airspeed_kt (61) = 120 within 0.5"
    bool met = false;
    std::string got;   // what was there instead, when not met
};

struct SentEvent {
    double time = 0.0;
    uint32_t id = 0;
    uint32_t value = 0;
};

struct ScenarioResult {
    int expectations = 0;
    int failed = 0;
    long updates = 0;
    std::vector<std::string> log;       // "  12.033 s  ..." lines
    std::vector<std::string> failures;  // "<scenario>:<line>: expected ..., got ..."
    std::vector<Snapshot> snapshots;
    std::vector<ExpectationResult> checked;  // in the order checked
    std::vector<SentEvent> events;           // the first max_events key events
    std::string fault;                  // set when the run could not go on
    bool output_refused = false;        // the fault: --out could not be written at all
    std::vector<std::string> references_written;  // with RunSettings::write_references
    bool ok() const { return fault.empty() && failed == 0; }
};

class Variables;

// Something outside that drives the panel during a run, such as a live
// feed: it is called before and after every update with the run's time,
// and takes the key events from the simulator stand-in, which then only
// passes the scenario's values on.
class RunSource {
public:
    virtual ~RunSource() = default;
    // At the start of the run: the key events are the source's from now on.
    virtual void connect(Variables& variables) = 0;
    virtual void before_update(double now) = 0;
    virtual void after_update(double /*now*/) {}
    // Set by the run: a line into its log, at the run's time.
    std::function<void(const std::string&)> log;
};

struct RunSettings {
    bool cached = true;     // the painter's caching (same pixels either way)
    // Empty: write nothing. Else the run's own folder, written all or
    // nothing (see OutputFolder): checked before the first update, its
    // files in place only if the run ends without a fault; failed
    // expectations are results and are written.
    std::string out_dir;
    bool keep_snapshots = true;  // their pictures, in the result
    // Snapshots in the fast encoding, or the smallest (pictures to keep).
    PngEncoding snapshot_encoding = PngEncoding::fast;
    RunSource* source = nullptr;
    // Reference pictures: the folder `expect picture` finds its files in
    // (empty: the scenario's), and with compare_snapshots each snapshot
    // NAME compared there with NAME.png, within compare_within levels.
    std::string references;
    bool compare_snapshots = false;
    int compare_within = 0;
    // Instead of comparing, what would be compared written there as the
    // references: every snapshot and every expect picture, at the end of
    // a run without a fault. The caller sees that no file is in the way.
    bool write_references = false;
    std::function<void(double now, double end)> on_update;  // after each update, for progress
};

enum : size_t { max_events = 100000 };

// What one run may hold, so that any scenario fits the 32-bit host: each
// snapshot keeps only its thumbnail for the contact sheet (the sheet is
// kept under sheet_pixels by making the thumbnails smaller), and the
// number of updates bounds the run's log and time (a scenario's times are
// at most 86400 s when read).
enum : size_t {
    max_snapshots = 1000,
    max_updates = 10000000,
    sheet_pixels = 24u << 20,
};

// Where a reference file of the scenario is read or written.
std::string reference_path(const Scenario& scenario, const RunSettings& settings, const std::string& file);
// Every reference the run would write (with write_references), in step order.
std::vector<std::string> reference_files(const Scenario& scenario, const RunSettings& settings);

// True if the scenario is within those limits, else false with the line
// saying which.
bool scenario_within_limits(const Scenario& scenario, std::string& fault);

struct PanelUses;

// Before a run: every click on the panel, every gauge and element an
// expectation names found on it (the steps get their indices). Throws
// HostError with a line per fault; `warnings` gets a line for each token,
// failure key or event that no gauge on the panel uses.
void check_scenario(const Panel& panel, const PanelUses& uses, Scenario& scenario,
                    std::vector<std::string>& warnings);

// Finds the gauge and element an expect_shown step names (s.gauge,
// s.element); throws HostError "<scenario>:<line>: ..." when the panel
// has no such thing.
void find_element(const Panel& panel, const Scenario& scenario, ScenarioStep& step);
// The same for a click by name (s.x, s.y the middle of the area).
void find_area(const Panel& panel, const Scenario& scenario, ScenarioStep& step);

// Steps that did not pass check_scenario find their element when due. With an output folder it
// writes a PNG per snapshot (a failed expectation framed in red), the
// contact sheet, events.log and summary.json.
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
    void verdict(const ScenarioStep& step, bool met, const std::string& what, const std::string& got);
    // A picture against the reference file, or kept to be written as it.
    void compare_picture(const ScenarioStep& step, const std::string& what, const Canvas& picture,
                         const std::string& file, const std::string& difference_name);
    void log(const std::string& line);
    void write_references();

    struct Ramp {
        double from, to, start, duration;
    };
    Panel& panel_;
    Simulator& sim_;
    const Scenario& sc_;
    RunSettings settings_;
    std::unique_ptr<PanelPainter> painter_;
    std::unique_ptr<OutputFolder> output_;
    std::vector<SheetPicture> sheet_;  // the snapshots' thumbnails, made as they come
    int tile_width_ = 440;
    std::string file(const std::string& name);
    ScenarioResult result_;
    double now_ = 0.0;
    long next_update_ = 0;
    long last_update_ = 0;
    size_t next_step_ = 0;
    std::vector<std::string>* answers_ = nullptr;
    std::map<uint32_t, Ramp> ramps_;
    size_t events_checked_ = 0;
    size_t events_kept_ = 0;               // key events already in result_.events
    std::vector<std::string> unmarked_;    // failed since the last snapshot
    std::vector<std::pair<std::string, Canvas>> references_;  // to write at the end
    void keep_events();
};
