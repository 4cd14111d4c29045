// elsmere ("kestle"), the autopilot panel. Fuzz: the two trim lamps read
// the gauge's own pitch trim variable, not their element's: TRIM DN is lit
// below 0 and for NaN, TRIM UP above 0; neither writes a variable. Its other
// lamps have no callbacks. Soak: the two trim lamps are never lit together;
// its buttons send the key events their mouse records name.
#include "rules/elsmere.h"

#include "runtime/gauge.h"
#include "stress/gauge_rules.h"
#include "panel/panel.h"
#include "rules/rule_helpers.h"
#include "panel/simulator.h"

namespace {

void trim_down_lamp(double trim, OracleState&, Expected& out)
{
    out.value = trim >= 0.0 ? 0.0 : 1.0;
    out.var_value = trim;  // the lamps only read the trim variable
}

void trim_up_lamp(double trim, OracleState&, Expected& out)
{
    out.value = trim > 0.0 ? 1.0 : 0.0;
    out.var_value = trim;
}

std::unique_ptr<GaugeSoak> make_soak(const Panel& panel, int gauge, std::vector<std::string>& problems)
{
    return std::make_unique<TrimLampsSoak>(panel, gauge, problems);
}

}  // namespace

TrimLampsSoak::TrimLampsSoak(const Panel& panel, int gauge, std::vector<std::string>& problems) : gauge(gauge)
{
    const Gauge& g = gauge_of(panel, gauge);
    auto need = [&](int& slot, int found, const char* what) {
        slot = found;
        if (found < 0) problems.push_back(panel.label(gauge) + ": has no " + what);
    };
    need(trim_down, find_element(g, element_kind_icon, 0x2500), "TRIM DN lamp (icon 0x2500)");
    need(trim_up, find_element(g, element_kind_icon, 0x2600), "TRIM UP lamp (icon 0x2600)");
}

void TrimLampsSoak::check_frame(const Panel& panel, SoakReport& report, const std::string& when)
{
    if (trim_down < 0 || trim_up < 0) return;
    const Gauge& g = gauge_of(panel, gauge);
    ++report.checks;
    if (g.icon_image(trim_down) != 0 && g.icon_image(trim_up) != 0) {
        report.fail(when + ": " + panel.label(gauge) + ": TRIM DN and TRIM UP lit together (lamp values " +
                    number(g.state(trim_down).value) + " and " + number(g.state(trim_up).value) + ")");
    }
}

GaugeRules elsmere_rules()
{
    // No edges: the lamps change at 0, which every gauge is fed.
    return {
        .gauge_name = "kestle",
        .callbacks = {{.what = "TRIM DN lamp, lit below 0 and for NaN", .element_type = element_kind_icon,
                       .resource_id = 0x2500, .own_token = token_pitch_trim, .expect = trim_down_lamp},
                      {.what = "TRIM UP lamp, lit above 0", .element_type = element_kind_icon,
                       .resource_id = 0x2600, .own_token = token_pitch_trim, .expect = trim_up_lamp}},
        .soak = make_soak,
    };
}
