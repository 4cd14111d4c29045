// greythorn, the flaps indicator: its soak promise, open to the tests that
// plant faults in its pictures. Its fuzz rules are in greythorn.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel/vocabulary.h"
#include "stress/soak_rules.h"


// Exactly one needle: the first, with the dial image, iff both enables are
// non-zero (and not NaN) in the update; else the second, without the dial.
class FlapsSoak : public GaugeSoak {
public:
    FlapsSoak(const Panel& panel, int gauge, std::vector<std::string>& problems);

    void before_frame(Panel& panel) override;
    void check_frame(const Panel& panel, SoakReport& report, const std::string& when) override;
    std::string describe() const override { return "one flaps needle"; }

    int gauge;
    int dial = -1, first = -1, second = -1;  // element indices
    double power = 0.0, enabled = 0.0;       // as the gauge reads them in the update
};
