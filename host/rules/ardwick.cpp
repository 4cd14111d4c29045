// ardwick, shaft power: its version-800 needle callback returns its
// element's variable unchanged, out of range or NaN alike; the dial's
// calibration alone turns percent into horsepower.
#include "stress/gauge_rules.h"
#include "rules/rule_helpers.h"

namespace {

void power_needle(double x, OracleState&, Expected& out)
{
    pass_through(x, out);
}

}  // namespace

GaugeRules ardwick_rules()
{
    return {
        "ardwick",
        {},
        {{"power needle, passed through", element_kind_needle, 643, 0, 0, power_needle}},
        {100.0},  // full power, the calibration's end
        {{"its variable unchanged", 643, 0.0, 0.0, true, false, true}},
    };
}
