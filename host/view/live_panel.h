// A panel running live, for a window: the panel loaded from private copies
// of its modules, the simulator stand-in, the painter, and optionally a
// scenario played one update at a time. No clock and no window here: the
// caller says when an update is due and shows what the painter changed.
//
// Updates are those of `run`: the scenario's rate, or default_rate without
// one; each needle turns at most its max_degrees_per_tick per update.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "drawing/canvas.h"
#include "feed/feed_run.h"
#include "view/module_copies.h"
#include "panel/panel.h"
#include "panel/panel_painter.h"
#include "view/panel_tokens.h"
#include "scenario/scenario.h"
#include "scenario/scenario_run.h"
#include "panel/simulator.h"

struct LiveSettings {
    std::string panel_path;
    std::string modules_dir;    // empty: beside the panel file
    std::string scenario_path;  // empty: no scenario
    // A feed sets the tokens and takes the key events instead of the
    // stand-in, made afresh with each start (a replay from its beginning).
    bool feed = false;
    FeedRunSettings feed_settings;
    std::ostream* feed_warnings = nullptr;  // besides the log; nullptr: stderr
};

class LivePanel {
public:
    static constexpr double default_rate = 30.0;  // as a scenario without `rate`

    // Throws HostError for a panel, module or scenario that does not load.
    explicit LivePanel(const LiveSettings& settings);
    ~LivePanel();

    double rate() const;
    // One update: the feed's packets, `before_update`, the scenario's
    // steps due, then every gauge.
    void update();
    std::function<void(LivePanel&)> before_update;
    // Back to the start: every gauge installed anew from the modules as
    // they are now, every token and failure as at the start, the scenario
    // from 0. Throws HostError like the constructor (the old panel stays).
    void restart();
    uint64_t updates() const { return updates_; }

    // A left click at a panel pixel, through Panel::click; it and the
    // stand-in's answers go to the log.
    void click(int x, int y);
    // What is under a panel pixel.
    struct Hover {
        int gauge = -1;
        int area = -1;
        int cursor = -1;  // the area's cursor shape
        std::string text; // for the status line
    };
    Hover hover(int x, int y) const;

    // What the user did (a click, a token set, a failure toggled), for a
    // recorder; called before it takes effect.
    struct Input {
        enum Kind { click, set, failure } kind = click;
        int x = 0, y = 0;     // click, panel pixels
        uint32_t id = 0;      // the token or failure key
        double value = 0.0;   // set
        bool on = false;      // failure
    };
    std::function<void(const Input&)> on_input;

    // A gauge put elsewhere or at another width (0: as it is), as the
    // window's arrange mode drags it; drawn afresh at the next paint.
    void move_gauge(size_t gauge, int x, int y, int width);

    void set_token(uint32_t token, double value);
    double token(uint32_t token) const { return sim_->value(token); }
    void set_failure(uint32_t key, bool on);
    bool failure(uint32_t key) const { return panel_->failures().active(key); }
    const std::vector<PanelToken>& tokens() const { return tokens_; }
    const std::vector<uint32_t>& failure_keys() const { return failure_keys_; }
    const std::vector<PanelArea>& areas() const { return areas_; }

    // The feed: its status at the last update, and that with the packets
    // applied ("feed live, 312 packets applied").
    bool has_feed() const { return static_cast<bool>(feed_); }
    FeedStatus feed_status() const;
    std::string feed_state() const;

    // Log lines (clicks, events, answers, scenario steps); `log_serial` of
    // the first line still kept counts every line ever written.
    const std::deque<std::string>& log() const { return log_; }
    uint64_t log_serial() const { return log_serial_; }
    static constexpr size_t max_log = 2000;

    // The scenario: expectations as they were met or failed, its time.
    bool has_scenario() const { return static_cast<bool>(scenario_); }
    bool scenario_done() const { return run_ && run_->done(); }
    const std::vector<std::string>& expectations() const { return expectations_; }
    std::string scenario_state() const;
    // The lines of the expectations that failed in the scenario's last run.
    std::vector<std::string> scenario_failures() const;

    // Brings the picture up to date; the boxes it changed in `changed`.
    // nullptr on a painter fault (status() says it). The picture is the
    // panel drawn at the zoom (picture pixels per panel pixel), a gauge out
    // after a fault greyed.
    const Canvas* paint(std::vector<Box>& changed);
    void set_zoom(double zoom) { painter_.set_zoom(zoom); }
    double zoom() const { return painter_.zoom(); }
    // Every gauge left out after a fault, with its line.
    std::vector<std::pair<int, std::string>> faults() const;

    // Reloads every module whose file changed on disk. True if one did.
    bool reload_changed_modules();
    // The last error line (a reload that failed, a fault), "" for none.
    const std::string& status() const { return status_; }
    // A problem found outside (a restart refused): each of its lines to the
    // log, the first to status().
    void report(const std::string& lines);

    // What the scenario check found that no gauge uses, one line each.
    const std::vector<std::string>& warnings() const { return warnings_; }

    Panel& panel() { return *panel_; }
    const Panel& panel() const { return *panel_; }

private:
    void start();
    void keep_feed_files();
    void note(const std::string& line);
    void take_scenario_log();
    void note_new_faults();

    LiveSettings settings_;
    std::unique_ptr<Scenario> scenario_;
    std::unique_ptr<ModuleCopies> copies_;
    std::unique_ptr<Panel> panel_;
    std::unique_ptr<Simulator> sim_;
    std::unique_ptr<ScenarioRun> run_;
    std::unique_ptr<FeedRun> feed_;
    double feed_time_ = 0.0;
    PanelPainter painter_;
    std::vector<PanelToken> tokens_;
    std::vector<uint32_t> failure_keys_;
    std::vector<PanelArea> areas_;
    std::deque<std::string> log_;
    uint64_t log_serial_ = 0;
    size_t scenario_log_taken_ = 0;
    std::vector<std::string> expectations_;
    std::vector<std::string>* answers_ = nullptr;
    uint64_t updates_ = 0;
    std::string status_;
    std::vector<std::string> warnings_;
    std::vector<std::string> faults_noted_;  // per gauge, the fault line already in the log
};
