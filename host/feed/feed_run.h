// A feed as the source of a scenario run (panelhost run ... --feed): live
// from FlightGear, with the key events sent back, or a recording played
// back through the same UDP path. The run goes at the pace of the wall
// clock (a replay may go faster, or as fast as it can).
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "feed/event_link.h"
#include "feed/feed.h"
#include "panel/panel.h"
#include "panel/panel_trace.h"
#include "feed/replayer.h"
#include "scenario/scenario_run.h"

struct FeedRunSettings {
    std::string mapping_path = "feeds/c172p.map";
    bool replay = false;
    int port = 5700;         // live: where FlightGear sends to
    int events_port = 0;     // live: where FlightGear listens; 0: port + 1
    std::string replay_path;
    double speed = 1.0;      // replay: times its own pace; 0: unpaced
    std::string record_path; // empty: no recording
    std::string trace_path;  // empty: no trace
    bool paced = true;       // false: the caller's clock keeps the pace (a window)
    std::vector<std::string> run_inputs;  // the run's other input files, never written over
};

class FeedRun : public RunSource {
public:
    // Throws HostError (one line) for a bad mapping, protocol, recording,
    // or a port that cannot be had. Warnings go to `err` and the run's log.
    FeedRun(Panel& panel, const FeedRunSettings& settings, std::ostream& err);
    ~FeedRun() override;

    void connect(Variables& variables) override;
    void before_update(double now) override;
    void after_update(double now) override;

    const Feed& feed() const { return feed_; }
    // The recording and the trace moved into place, for a run that
    // succeeded; without it they are removed. False with a line.
    bool commit(std::string& fault);
    // The files the run reads: mapping, protocol, recording.
    std::vector<std::string> inputs() const;
    // "feed: 1234 packets applied, ..." for the end of a run.
    std::string summary() const;

private:
    struct Watched {
        const MapWatch* watch;
        size_t gauge;
        bool hidden;
    };
    void note(const std::string& line);
    void send(const KeyEvent& event, const std::string& why);
    void watch_elements();

    Panel& panel_;
    FeedRunSettings settings_;
    std::ostream& err_;
    Feed feed_;
    std::unique_ptr<EventLink> events_;
    std::unique_ptr<Replayer> replayer_;
    std::unique_ptr<PanelTrace> trace_;
    std::vector<Watched> watched_;
    FeedStatus shown_ = FeedStatus::waiting;
    bool started_ = false;
    double wall_start_ = 0.0;
    double now_ = 0.0;
};
