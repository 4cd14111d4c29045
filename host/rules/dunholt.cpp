// dunholt, oil pressure and temperature: both needles share one callback
// that bounds the value to 0..16383 in its variable (NaN and below zero
// become 0, the fraction kept) and returns the bounded value's whole part.
#include <cmath>

#include "panel/vocabulary.h"
#include "stress/gauge_rules.h"

namespace {

void oil_needle(double x, OracleState&, Expected& out)
{
    const double bounded = x > 16383.0 ? 16383.0 : x >= 0.0 ? x : 0.0;
    out.var_value = bounded;
    out.value = std::floor(bounded);  // bounded is never negative: floor truncates
}

}  // namespace

GaugeRules dunholt_rules()
{
    return {
        .gauge_name = "Tolvar Zemk Oil Pressure Gauge.1",
        .callbacks = {{.what = "oil pressure needle, 0..16383 truncated", .element_type = element_kind_needle,
                       .token = token_oil_pressure, .expect = oil_needle},
                      {.what = "oil temperature needle, 0..16383 truncated", .element_type = element_kind_needle,
                       .token = token_oil_temperature, .expect = oil_needle}},
        .edges = {4096.0, 9500.0, 13500.0, 16383.0, 16384.0},  // calibration points, the bound, the tables' end
        .needles = {{.what = "a whole number from 0 to 16383", .token = token_oil_pressure, .low = 0.0, .high = 16383.0,
                     .whole = true},
                    {.what = "a whole number from 0 to 16383", .token = token_oil_temperature, .low = 0.0, .high = 16383.0,
                     .whole = true}},
    };
}
