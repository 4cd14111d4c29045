// A fuzz rule is what one element callback of a gauge must give back for
// any double it is fed: the value it returns, what it leaves in the variable
// the input went into, and for a readout the text it writes. A gauge's rules
// are written from what the gauge is defined to do, never by asking its
// module, one file per gauge in host/rules/. Some gauges answer differently
// by a switch position (the phases, entered through their mouse areas), and
// some remember something between calls (OracleState). What every gauge
// must do whatever its rules (no crash, its text NUL-terminated inside its
// buffer) the fuzz checks without them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/gauge_records.h"

struct Expected {
    double value = 0.0;      // the callback's result
    double var_value = 0.0;  // the variable the input went into, afterwards: the input unless the gauge bounds it
    bool has_text = false;   // string callbacks: the text, already cut to char_count
    std::string text;
    std::string context;     // what else the expectation rests on, for a fault line
};

// What a gauge's callbacks remember between calls, as far as its rules
// need it: the phase (index in GaugeRules::phases) and a whole number one
// callback leaves for another to read.
struct OracleState {
    int phase = 0;
    int32_t remembered = 0;
};

using ExpectFn = void (*)(double input, OracleState& state, Expected& out);

// Picks one callback element of a gauge and says what it must do.
struct CallbackRule {
    const char* what = "";    // for the report: "needle, capped above 100"
    uint32_t element_type = element_kind_fixed_image;
    uint32_t token = 0;       // the first source_var's var_id (0: none)
    uint32_t resource_id = 0; // 0: any
    uint32_t own_token = 0;   // non-zero: the input goes to the gauge's own variable of this token
    ExpectFn expect = nullptr;
};

// Clicks in background pixels that put the gauge in a phase, applied in order.
struct FuzzPhase {
    const char* name = "";
    std::vector<PixelPoint> clicks = {};
};

// The rule of `rules` that names this element, or nullptr.
const CallbackRule* rule_for(const std::vector<CallbackRule>& rules, const ElementHeader* element);

// NaN equals NaN (payloads are not kept through the x87 unit), and the two
// zeros are equal.
bool same_value(double a, double b);
