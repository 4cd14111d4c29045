// greythorn, the flaps indicator. Fuzz: both needles share a callback that
// holds the value on 0..16383 (NaN at 0) and leaves the variable alone.
// Soak: exactly one needle is shown, the first with the dial image while
// both flaps_power and flaps_enabled are non-zero and not NaN, the second
// otherwise.
#include "rules/greythorn.h"

#include <cmath>

#include "runtime/gauge.h"
#include "stress/gauge_rules.h"
#include "panel/panel.h"
#include "base/printed.h"
#include "rules/rule_helpers.h"

namespace {

// A value beyond either end rests on the stop: 16384 is expected as 16383 and -5 as 0, while the
// variable must still hold what was fed in.
void flap_needle(double x, OracleState&, Expected& out)
{
    out.value = dial(x, 16383.0);
    out.var_value = x;
}

std::unique_ptr<GaugeSoak> make_soak(const Panel& panel, int gauge, std::vector<std::string>& problems)
{
    return std::make_unique<FlapsSoak>(panel, gauge, problems);
}

}  // namespace

FlapsSoak::FlapsSoak(const Panel& panel, int gauge, std::vector<std::string>& problems) : gauge(gauge)
{
    const Gauge& g = gauge_of(panel, gauge);
    // Stores the index even when it is -1, because check_frame tests for that; the problem list
    // gets one line for each missing element.
    auto need = [&](int& slot, int found, const char* what) {
        slot = found;
        if (found < 0) problems.push_back(panel.label(gauge) + ": has no " + what);
    };
    need(dial, find_element(g, element_kind_fixed_image, 0x1200), "dial image (0x1200)");
    // Both needles carry the same resource id, so only their draw order tells them apart. Swapping
    // the last argument here and below would swap which needle is expected.
    need(first, find_element(g, element_kind_needle, 0x1400, 0), "first needle (0x1400)");
    need(second, find_element(g, element_kind_needle, 0x1400, 1), "second needle (0x1400)");
}

// Takes both inputs before the frame runs, so that check_frame judges the pictures by the values
// the update started from. It must run before each check_frame; the initial zeros would expect the
// second needle.
void FlapsSoak::before_frame(Panel& panel)
{
    power = panel.variables().get(token_flaps_power);
    enabled = panel.variables().get(token_flaps_enabled);
}

void FlapsSoak::check_frame(const Panel& panel, SoakReport& report, const std::string& when)
{
    // The constructor has already reported a missing element, and an index of -1 must not reach
    // element_shown.
    if (dial < 0 || first < 0 || second < 0) return;
    const bool on = !zero_or_nan(power) && !zero_or_nan(enabled);
    const bool first_shown = element_shown(panel, gauge, first);
    const bool second_shown = element_shown(panel, gauge, second);
    const bool dial_shown = element_shown(panel, gauge, dial);
    const std::string inputs =
        " (" + hex(token_flaps_power) + " = " + number(power) + ", " + hex(token_flaps_enabled) + " = " + number(enabled) + ")";
    report.checks += 2;
    // Equal states mean both needles or neither. Once they differ, testing the first settles the
    // second too: with power 1 and enabled NaN, on is false, so the first must be hidden and the
    // second shown.
    if (first_shown == second_shown || first_shown != on) {
        report.fail(when + ": " + panel.label(gauge) + ": first needle " + shown_word(first_shown) + ", second " +
                    shown_word(second_shown) + "; expected only the " + (on ? "first" : "second") + inputs);
    }
    if (dial_shown != on) {
        report.fail(when + ": " + panel.label(gauge) + ": dial image " + shown_word(dial_shown) + ", expected " +
                    shown_word(on) + inputs);
    }
}

GaugeRules greythorn_rules()
{
    return {
        .gauge_name = "greythorn",
        .callbacks = {{.what = "flap needle, 0..16383", .element_type = element_kind_needle, .token = token_flaps_position,
                       .expect = flap_needle}},
        .edges = {4095.0, 8190.0, 12285.0, 16383.0, 16384.0},  // the marks, full flaps and one past
        .needles = {{.what = "from 0 to 16383", .token = token_flaps_position, .low = 0.0, .high = 16383.0}},
        .soak = make_soak,
    };
}
