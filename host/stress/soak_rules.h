// A soak rule is a promise a gauge makes about what it shows, whatever its
// variables hold and wherever it is clicked: the values its needle callbacks
// return stay within the limits the gauge sets them (NeedlePromise), and what
// its own pictures, readouts and mouse functions do follows from its inputs
// and its switches (GaugeSoak). A gauge's promises are written from what the
// gauge is defined to do, one file per gauge in host/rules/; the soak checks
// them after every frame and click, beside what it checks of every gauge
// (no fault, text buffers whole, mouse areas hit as their records say).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "runtime/variables.h"

class Panel;

// The checks made and the broken promises found, one line each.
struct SoakReport {
    uint64_t checks = 0;
    uint64_t failures = 0;
    std::vector<std::string> lines;  // the first max_lines failures
    size_t max_lines = 50;

    void fail(const std::string& line);
};

// The limits a needle callback keeps its result within. A needle without a
// promise gets none checked: every needle callback of a gauge with rules
// must have one, even if it is only that the value passes through.
struct NeedlePromise {
    const char* what = "";  // for the report: "at most 100"
    uint32_t token = 0;     // the needle's source_var
    double low = -std::numeric_limits<double>::infinity();  // no limit on that side
    double high = std::numeric_limits<double>::infinity();
    bool may_be_nan = false;      // a NaN input may come back as NaN
    bool whole = false;           // no fraction
    bool passes_through = false;  // returns its variable's value unchanged, nothing else promised
};

// One gauge's own promises on a panel, made for the gauge at `gauge`.
class GaugeSoak {
public:
    virtual ~GaugeSoak() = default;
    // Before each frame: takes what the gauge reads in the coming update.
    virtual void before_frame(Panel&) {}
    // After every frame.
    virtual void check_frame(const Panel& panel, SoakReport& report, const std::string& when) = 0;
    // A click that triggered mouse record `area`, which names no key event:
    // the events its mouse function must send. False: the rules do not say.
    virtual bool click(int area, std::vector<KeyEvent>& expected)
    {
        (void)area;
        (void)expected;
        return false;
    }
    // After each click on the gauge, its pictures against the switches.
    virtual void check_after_click(const Panel& panel, SoakReport& report, const std::string& when)
    {
        (void)panel;
        (void)report;
        (void)when;
    }
    // Appended to what the switches are, in a click's failure line; empty for none.
    virtual std::string switches() const { return ""; }
    // What the gauge's own checks look at, for the report: "lamp pictures".
    virtual std::string describe() const = 0;
};

// Finds the gauge's elements; what it cannot find goes to `problems`, one
// line each, and the checks that need it are left out.
using MakeGaugeSoak = std::unique_ptr<GaugeSoak> (*)(const Panel& panel, int gauge,
                                                     std::vector<std::string>& problems);
