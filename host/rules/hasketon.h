// hasketon, the NAV/GPS source switch: its soak promise, open to the tests
// that plant faults in its picture. Its fuzz rules are in hasketon.cpp.
#pragma once

#include <string>
#include <vector>

#include "stress/soak_rules.h"

// The lever shows NAV (image 1) while the source variable is 0 or NaN, GPS
// (image 0) otherwise.
class NavSourceSoak : public GaugeSoak {
public:
    NavSourceSoak(const Panel& panel, int gauge, std::vector<std::string>& problems);

    void before_frame(Panel& panel) override;
    void check_frame(const Panel& panel, SoakReport& report, const std::string& when) override;
    std::string describe() const override { return "NAV/GPS picture"; }

    int gauge;
    int lever = -1;       // element index
    double source = 0.0;  // as the gauge reads it in the update
};
