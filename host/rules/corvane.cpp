// corvane, the fuel flow gauge: its one needle callback caps the value from
// above at 1810 and writes the cap back into its variable; nothing bounds it
// from below, a NaN passes, and the fraction is kept.
#include "panel/vocabulary.h"
#include "stress/gauge_rules.h"

namespace {

void fuel_flow_needle(double x, OracleState&, Expected& out)
{
    const double capped = x > 1810.0 ? 1810.0 : x;
    out.value = capped;
    out.var_value = capped;
}

}  // namespace

GaugeRules corvane_rules()
{
    return {
        .gauge_name = "Tolvar Zemk Fuel Flow 1",
        .callbacks = {{.what = "fuel flow needle, capped above 1810", .element_type = element_kind_needle,
                       .token = token_fuel_flow, .expect = fuel_flow_needle}},
        .edges = {200.0, 1800.0, 1810.0},  // a calibration point, the last one, the cap
        .needles = {{.what = "at most 1810", .token = token_fuel_flow, .high = 1810.0, .may_be_nan = true}},
    };
}
