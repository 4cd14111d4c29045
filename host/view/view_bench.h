// The window's benchmark (bench-view): every needle's token swept over
// its range, a click now and then in turn on every area that sends an
// event; the window's CPU time and each click's time to its changed pixels
// on the screen, printed at the end.
#pragma once

#include <windows.h>

#include <functional>
#include <ostream>
#include <vector>

#include "view/live_panel.h"
#include "view/unix_processes.h"

class ViewBench {
public:
    ViewBench(LivePanel& live, double seconds);

    // Before each update: the sweep.
    void drive();
    // In the window's loop: starts the measured span after a warm-up,
    // clicks `click(px, py)` at an area's centre in panel pixels, and says
    // (true) when the span is over.
    bool tick(double now, const std::function<void(double, double)>& click);
    // The next moment tick needs to be called.
    double next_time() const;
    // After each presenting: the pixels put on the screen, and whether the
    // last click's gauge changed.
    void shown(const std::vector<Box>& boxes);

    void report(std::ostream& out) const;

private:
    LivePanel& live_;
    double seconds_;
    bool started_ = false, done_ = false;
    double start_ = 0.0, cpu_ = 0.0;
    double wall_ = 0.0, cpu_used_ = 0.0;
    // The processes around this one, with their CPU seconds at the start
    // of the span and used over it.
    std::vector<UnixProcess> around_;
    std::vector<double> around_start_, around_used_;
    uint64_t updates_ = 0;
    double pixels_ = 0.0;
    double next_click_ = 0.0;
    double click_posted_ = -1.0;
    int click_gauge_ = -1;
    uint64_t click_update_ = 0;
    std::vector<double> latencies_;  // shown by the click's own update
    std::vector<double> later_;      // shown by a later one (the gauge's own delay)
    int unchanged_clicks_ = 0;
    struct Target {
        double x, y;
        int gauge;
    };
    std::vector<Target> targets_;
    size_t next_target_ = 0;
};
