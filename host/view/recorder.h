// What is done in the window, written down as a scenario that `run` plays
// back the same way: clicks by gauge and area name (or area number, or
// panel pixel off every area), token values as `set`, failures on and
// off, and the time between them as the steps' times; expectations of
// what a gauge shows and snapshots where asked.
//
// Times count updates from the start of the recording (which starts the
// panel afresh, so the run begins where it did): an input made after U
// updates is applied before update U, as a scenario's step at U / rate,
// and what is shown after U updates is checked at (U - 1) / rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Panel;

class Recorder {
public:
    Recorder(const Panel& panel, double rate);

    void click(uint64_t updates, int x, int y);
    // Several values of one token before one update: the last counts.
    void set(uint64_t updates, uint32_t token, double value);
    void failure(uint64_t updates, uint32_t key, bool on);
    // Whether an input waits for the next update (what is shown is older).
    bool pending(uint64_t updates) const { return inputs_ > 0 && last_input_ >= updates; }
    // Expectations of every readout, needle and lamp of gauge `gauge` as
    // drawn after `updates` updates (at least one). The number added.
    int expect_shown(uint64_t updates, int gauge);
    // A snapshot step; its name.
    std::string snapshot(uint64_t updates);

    size_t steps() const { return steps_.size(); }
    // The scenario, ending at the update `updates` ends.
    std::string text(uint64_t updates, const std::string& title) const;

private:
    struct Step {
        uint64_t update;   // the time, in updates
        std::string what;  // "set airspeed_kt = 120"
        uint32_t token = 0;
        bool is_set = false;
    };
    std::string gauge_word(int gauge) const;
    std::string time_text(uint64_t update) const;
    void add(uint64_t update, const std::string& what);

    const Panel& panel_;
    double rate_;
    std::vector<Step> steps_;
    uint64_t last_input_ = 0;
    int inputs_ = 0;
    int snapshots_ = 0;
};
