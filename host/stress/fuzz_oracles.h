// What each gauge's element callbacks must give back for any input, written
// from the gauges' definitions and never by asking a module. The fuzz looks
// a gauge's rules up by its gauge_name; a gauge without rules still gets the
// crash and text-buffer checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gauge_records.h"

struct Expected {
    double value = 0.0;      // the callback's result
    double var_value = 0.0;  // the variable the input went into, afterwards: the input unless the gauge bounds it
    bool has_text = false;   // string callbacks: the text, already cut to char_count
    std::string text;
    std::string context;     // what else the expectation rests on, for a fault line
};

// What a gauge's callbacks remember between calls, as far as the rules
// need it: the phase (a DME mode) and the whole miles of the last distance.
struct OracleState {
    int phase = 0;
    int32_t dme_miles = 0;
};

using ExpectFn = void (*)(double input, OracleState& state, Expected& out);

// Picks one callback element of a gauge and says what it must do.
struct CallbackRule {
    const char* what;         // for the report: "fuel flow needle, capped above 1810"
    uint32_t element_type;
    uint32_t token;           // the first source_var's var_id (0: none)
    uint32_t resource_id;     // 0: any
    uint32_t own_token;       // non-zero: the input goes to the gauge's own variable of this token
    ExpectFn expect;
};

// Clicks in background pixels that put the gauge in a phase, applied in order.
struct FuzzPhase {
    const char* name;
    std::vector<PixelPoint> clicks;
};

struct GaugeRules {
    const char* gauge_name;
    std::vector<FuzzPhase> phases;  // empty: one phase as installed
    std::vector<CallbackRule> callbacks;
};

const std::vector<GaugeRules>& all_gauge_rules();
const GaugeRules* gauge_rules(const std::string& gauge_name);
// The rule of `rules` that names this element, or nullptr.
const CallbackRule* rule_for(const GaugeRules& rules, const ElementHeader* element);

// NaN equals NaN (payloads are not kept through the x87 unit), and the two
// zeros are equal.
bool same_value(double a, double b);
