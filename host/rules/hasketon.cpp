// hasketon, the NAV/GPS source switch. Fuzz: its icon callback returns 1
// for 0 and NaN, 0 for every other number, and writes nothing. Soak: the
// lever picture follows the source variable; its one area sends the key
// event its record names.
#include "rules/hasketon.h"

#include <cmath>

#include "runtime/gauge.h"
#include "stress/gauge_rules.h"
#include "panel/panel.h"
#include "rules/rule_helpers.h"
#include "panel/simulator.h"

namespace {

void nav_gps_switch(double x, OracleState&, Expected& out)
{
    out.value = (x == 0.0 || std::isnan(x)) ? 1.0 : 0.0;
    out.var_value = x;
}

std::unique_ptr<GaugeSoak> make_soak(const Panel& panel, int gauge, std::vector<std::string>& problems)
{
    return std::make_unique<NavSourceSoak>(panel, gauge, problems);
}

}  // namespace

NavSourceSoak::NavSourceSoak(const Panel& panel, int gauge, std::vector<std::string>& problems) : gauge(gauge)
{
    lever = find_element(gauge_of(panel, gauge), element_kind_icon, 0x1500);
    if (lever < 0) problems.push_back(panel.label(gauge) + ": has no switch picture (icon 0x1500)");
}

void NavSourceSoak::before_frame(Panel& panel)
{
    source = panel.variables().get(token_nav_source);
}

void NavSourceSoak::check_frame(const Panel& panel, SoakReport& report, const std::string& when)
{
    if (lever < 0) return;
    const int expected = zero_or_nan(source) ? 1 : 0;
    const int image = gauge_of(panel, gauge).icon_image(lever);
    ++report.checks;
    if (image != expected) {
        report.fail(when + ": " + panel.label(gauge) + ": switch shows image " + std::to_string(image) + " (" +
                    (image ? "NAV" : "GPS") + ") with 848 = " + number(source) + ", expected image " +
                    std::to_string(expected));
    }
}

GaugeRules hasketon_rules()
{
    // No edges: the switch changes at 0, which every gauge is fed.
    return {
        .gauge_name = "hasketon",
        .callbacks = {{.what = "NAV/GPS switch, 1 for 0 and NaN", .element_type = element_kind_icon,
                       .token = token_nav_source, .expect = nav_gps_switch}},
        .soak = make_soak,
    };
}
