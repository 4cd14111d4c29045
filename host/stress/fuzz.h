// panelhost fuzz: every element callback of every module is fed doubles of
// every kind (fuzz_values.h) through the real module, and each call is
// checked: no crash (the guarded call names the module and the routine), the
// text NUL-terminated within char_count + 1 bytes with the guard bytes after
// it untouched, and the result, the variable left behind and the text as the
// gauge's rules define them (fuzz_rules.h, the rules in host/rules/).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "stress/fuzz_values.h"
#include "stress/gauge_rules.h"

class Gauge;
class Module;
class Variables;

struct FuzzOptions {
    uint64_t calls = 1000000;  // per callback and phase
    uint64_t seed = 1;
    std::vector<std::pair<uint32_t, double>> sets;  // variables held for the whole run
    uint64_t fault_limit = 1000;  // a callback stops after this many faults in a phase
    uint64_t shown_faults = 5;    // fault lines written per callback and phase
    const RuleTable* rules = nullptr;  // where fuzz_module looks a gauge up; none: no gauge has rules
    Specials specials;  // null: special_values of the gauge's own edges
};

struct FuzzTally {
    uint64_t calls = 0;
    uint64_t faults = 0;
    uint64_t callbacks = 0;  // callback and phase pairs fuzzed
    double seconds = 0.0;    // spent calling and checking

    void add(const FuzzTally& other);
};

// One installed gauge of a connected module. Without rules only the crash
// and text-buffer checks apply, and the gauge's line says so. One line per callback and phase goes to
// out, one line per fault to err.
FuzzTally fuzz_gauge(Module& module, Gauge& gauge, Variables& variables, const GaugeRules* rules,
                     const FuzzOptions& options, std::ostream& out, std::ostream& err);

// Every gauge of one module file: load, install, fuzz, kill. A module that
// cannot be loaded or installed counts as one fault.
FuzzTally fuzz_module(const std::string& path, const FuzzOptions& options, std::ostream& out, std::ostream& err);
