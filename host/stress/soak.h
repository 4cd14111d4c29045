// panelhost soak: a whole panel for many frames with the simulator stand-in
// answering its key events, every token the gauges read driven with random
// values (NaN, infinities, huge and negative numbers among them; some held
// for a while, and now and then all of them, so needles move and settle),
// random clicks in every mouse area, in the gaps between areas and outside
// every gauge, drawing every frame or every K-th, and after every click and
// frame the checks of soak_checks.h. The process's memory is taken at the
// start, after a warm-up and at the end; growth of the heap in use after the
// warm-up beyond a small tolerance fails the run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "stress/soak_checks.h"
#include "stress/soak_memory.h"

class Panel;

struct SoakOptions {
    long frames = 100000;
    uint64_t seed = 1;
    long draw_every = 1;
    std::string modules_dir;  // empty: beside the panel file
    const RuleTable* rules = nullptr;  // the gauges' rules; none: only the checks every gauge gets
    std::function<void(long frame)> on_frame;  // after each frame, for progress
};

// Growth of the heap in use after the warm-up that still passes, measured
// without the drawn-text cache. The other caches and logs are bounded and
// mostly full by the end of the warm-up: the gauges' service logs, fonts,
// the painter's pictures; the simulator stand-in's log (its first 4096
// lines, about 0.5 MiB) may still be filling.
constexpr uint64_t soak_memory_tolerance = 1u << 20;

// Frames of warm-up before memory is measured for a run of `frames`.
long soak_warmup(long frames);

struct SoakResult {
    long frames = 0;         // updates run
    long drawn = 0;
    long calm_frames = 0;    // frames with nothing changing, for the needles to settle
    long settle_checks = 0;  // needles found at rest at the end of a calm stretch
    uint64_t values = 0, nans = 0, infinities = 0;
    uint64_t clicks_area = 0, clicks_gap = 0, clicks_outside = 0;
    std::map<std::pair<int, int>, uint64_t> area_hits;  // (gauge, mouse record) -> clicks
    int areas = 0;                                      // clickable areas on the panel
    std::vector<uint32_t> tokens;                       // driven
    SoakReport report;
    MemorySample at_start, after_warmup, at_end;
    long warmup = 0;
    double seconds = 0.0;
    std::string fault;  // the panel could not go on

    bool memory_ok() const;
    bool ok() const { return fault.empty() && report.failures == 0 && memory_ok(); }
};

// Runs the soak on a loaded panel, fresh: the gauges' own rules start from
// their switches as installed.
SoakResult run_soak(Panel& panel, const SoakOptions& options);
