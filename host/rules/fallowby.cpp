// fallowby, airspeed: the needle callback holds the value on the dial's
// 0..330 knots (NaN at 0) and leaves the variable alone; the readout prints
// the low 32 bits of the 64-bit truncation as "%03d", cut to three
// characters, whatever the needle shows.
#include <cmath>

#include "panel/vocabulary.h"
#include "stress/gauge_rules.h"
#include "rules/rule_helpers.h"

namespace {

void airspeed_needle(double x, OracleState&, Expected& out)
{
    out.value = dial(x, 330.0);
    out.var_value = x;
}

void airspeed_readout(double x, OracleState&, Expected& out)
{
    pass_through(x, out);
    // The low 32 bits of the 64-bit truncation; outside the 64-bit range 0.
    int32_t low = 0;
    if (x >= -0x1p63 && x < 0x1p63) {
        low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x))));
    }
    expect_text(out, cut(formatted("%03d", low), 3));
}

}  // namespace

GaugeRules fallowby_rules()
{
    return {
        .gauge_name = "fallowby",
        .callbacks = {{.what = "airspeed needle, 0..330", .element_type = element_kind_needle, .token = token_airspeed,
                       .expect = airspeed_needle},
                      {.what = "airspeed readout, %03d", .element_type = element_kind_text, .token = token_airspeed,
                       .expect = airspeed_readout}},
        .edges = {200.0, 330.0, 999.0},  // a calibration point, the dial's end, the readout's widest
        .needles = {{.what = "from 0 to 330", .token = token_airspeed, .low = 0.0, .high = 330.0}},
    };
}
