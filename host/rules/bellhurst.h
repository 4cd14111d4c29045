// bellhurst, the DME: its soak promises, open to the tests that plant
// faults in its pictures. Its fuzz rules are in bellhurst.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stress/soak_rules.h"

// The DME's mouse areas, by index in its mouse list (0 is the parent).
enum : int { dme_area_mode = 1, dme_area_off = 2, dme_area_hold = 3 };

// The DME's two switches as the soak expects them to be.
struct DmeModel {
    enum Mode { off = 0, min = 1, kts = 2 };
    int mode = off;
    bool hold = false;

    // A click in the DME area of that index: the new state, and the key
    // event the click must send (0: none).
    uint32_t click(int area);
    std::string describe() const;  // "MIN, HOLD"
};

// The knob pictures follow the switches, and both readouts are blank at OFF.
class DmeSoak : public GaugeSoak {
public:
    DmeSoak(const Panel& panel, int gauge, std::vector<std::string>& problems);

    void check_frame(const Panel& panel, SoakReport& report, const std::string& when) override;
    bool click(int area, std::vector<KeyEvent>& expected) override;
    void check_after_click(const Panel& panel, SoakReport& report, const std::string& when) override;
    std::string switches() const override { return model.describe(); }
    std::string describe() const override { return "DME knobs and OFF readouts"; }

    void check_knobs(const Panel& panel, SoakReport& report, const std::string& when) const;
    void check_readouts(const Panel& panel, SoakReport& report, const std::string& when) const;

    int gauge;
    int kts = -1, off = -1, hold = -1, distance = -1, speed = -1;  // element indices
    DmeModel model;
};
