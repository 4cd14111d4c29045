// ardwick, shaft power: its version-800 needle callback returns its
// element's variable unchanged, out of range or NaN alike; the dial's
// calibration alone turns percent into horsepower.
#include "panel/vocabulary.h"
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
        .gauge_name = "ardwick",
        .callbacks = {{.what = "power needle, passed through", .element_type = element_kind_needle, .token = token_shaft_power,
                       .expect = power_needle}},
        .edges = {100.0},  // full power, the calibration's end
        .needles = {{.what = "its variable unchanged", .token = token_shaft_power, .may_be_nan = true, .passes_through = true}},
    };
}
