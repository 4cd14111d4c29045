// One gauge's entry in the rule table: its fuzz rules and its soak promises,
// looked up by the gauge's name. The table itself, and every rule in it,
// lives in host/rules/; the fuzz and the soak are handed it and know no gauge.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stress/fuzz_rules.h"
#include "stress/soak_rules.h"

struct GaugeRules {
    const char* gauge_name = "";
    std::vector<FuzzPhase> phases = {};  // empty: one phase as installed
    std::vector<CallbackRule> callbacks = {};
    // Magnitudes where the gauge's answers change (its limits, its
    // calibration's ends, where its arithmetic wraps): fed first, with their
    // neighbours and both signs.
    std::vector<double> edges = {};
    std::vector<NeedlePromise> needles = {};
    MakeGaugeSoak soak = nullptr;  // none: the needles' promises are all
};

using RuleTable = std::vector<GaugeRules>;

const GaugeRules* find_rules(const RuleTable& table, const std::string& gauge_name);
// Every gauge's edges, for the fuzz values.
std::vector<double> table_edges(const RuleTable& table);
