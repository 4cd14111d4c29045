// dunholt, oil pressure and temperature: both needles share one callback
// that bounds the value to 0..16383 in its variable (NaN and below zero
// become 0, the fraction kept) and returns the bounded value's whole part.
#include <cmath>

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
        "Tolvar Zemk Oil Pressure Gauge.1",
        {},
        {{"oil pressure needle, 0..16383 truncated", element_kind_needle, 0x94, 0, 0, oil_needle},
         {"oil temperature needle, 0..16383 truncated", element_kind_needle, 0x93, 0, 0, oil_needle}},
        {4096.0, 9500.0, 13500.0, 16383.0, 16384.0},  // calibration points, the bound, the tables' end
        {{"a whole number from 0 to 16383", 0x94, 0.0, 16383.0, false, true, false},
         {"a whole number from 0 to 16383", 0x93, 0.0, 16383.0, false, true, false}},
    };
}
