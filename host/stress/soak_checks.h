// What the soak checks after every click and every frame. Of every gauge:
// no fault, its text buffers whole (the host's, NUL-terminated within
// char_count + 1, the guard bytes after them untouched), a click triggering
// the area its mouse list says and sending the key event that area names.
// Of a gauge with rules (host/rules/): each needle callback's result within
// the limits its gauge promises, and the gauge's own promises about its
// pictures and mouse functions. A gauge without rules is named in the
// report as such. Each broken promise is one line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stress/gauge_rules.h"
#include "framework/gauge_records.h"
#include "runtime/variables.h"

class Panel;
struct PanelClick;

// The rules that apply to each gauge of one panel, by gauge index.
struct SoakRules {
    std::vector<const GaugeRules*> rules;           // null: the gauge has no entry in the table
    std::vector<std::unique_ptr<GaugeSoak>> own;    // null: no promises beyond the needles'
    // By gauge, by element: the promise of that needle callback, or null.
    std::vector<std::vector<const NeedlePromise*>> needles;

    // Lets each gauge's own rules take what they need before the update.
    void before_frame(Panel& panel);
};

// Looks every gauge of the panel up in the table. A gauge of the table
// without an element its rules need, or with a needle callback its rules
// give no promise, is a problem line.
SoakRules soak_rules(const Panel& panel, const RuleTable& table, std::vector<std::string>& problems);
// "<each gauge's own> (gauge03), ..., text buffers (3 readouts), ..." for the report.
std::string describe_checks(const Panel& panel, const SoakRules& rules);
// One line per gauge without an entry in the table.
std::vector<std::string> gauges_without_rules(const Panel& panel, const SoakRules& rules);

// After a frame: every check. `when` starts each line ("frame 12").
void check_frame(const Panel& panel, const SoakRules& rules, SoakReport& report, const std::string& when);

// The checks of every gauge, each on its own, for check_frame and for tests.
void check_faults(const Panel& panel, SoakReport& report, const std::string& when);
void check_text_buffers(const Panel& panel, SoakReport& report, const std::string& when);
void check_needles(const Panel& panel, const SoakRules& rules, SoakReport& report, const std::string& when);
// After the values were held long enough for every needle to cross its
// whole scale: each needle at its target. The number of needles checked.
long check_settled(const Panel& panel, SoakReport& report, const std::string& when);

// Where a click was aimed: a gauge (-1: outside every gauge) and the
// background pixel in it.
struct ClickAim {
    int gauge = -1;
    int x = 0, y = 0;
};

// The mouse record a click at background pixel (x, y) of the gauge must
// trigger, read from the gauge's own list: the first clickable child whose
// box holds the pixel, or -1.
int expected_area(const Panel& panel, int gauge, int x, int y);

// After one click: where it went, the area it triggered, the events it sent
// (an area's own key event, or what the gauge's rules say its mouse function
// sends), and the gauge's own checks after a click.
void check_click(const Panel& panel, const SoakRules& rules, const PanelClick& click, const ClickAim& aim,
                 const std::vector<KeyEvent>& sent, SoakReport& report, const std::string& when);
