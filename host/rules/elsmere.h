// elsmere, the autopilot panel: its soak promise, open to the tests that
// plant faults in its lamps. Its fuzz rules are in elsmere.cpp.
#pragma once

#include <string>
#include <vector>

#include "stress/soak_rules.h"

// TRIM DN and TRIM UP are never lit together.
class TrimLampsSoak : public GaugeSoak {
public:
    TrimLampsSoak(const Panel& panel, int gauge, std::vector<std::string>& problems);

    void check_frame(const Panel& panel, SoakReport& report, const std::string& when) override;
    std::string describe() const override { return "trim lamps"; }

    int gauge;
    int trim_down = -1, trim_up = -1;  // element indices
};
