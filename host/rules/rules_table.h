// The rule table: what each gauge must do under the fuzz and the soak, one
// entry per gauge, each written in its own file beside this one.
#pragma once

#include "gauge_rules.h"

const RuleTable& gauge_rule_table();

// One per gauge, named after its module.
GaugeRules ardwick_rules();
GaugeRules bellhurst_rules();
GaugeRules corvane_rules();
GaugeRules dunholt_rules();
GaugeRules elsmere_rules();
GaugeRules fallowby_rules();
GaugeRules greythorn_rules();
GaugeRules hasketon_rules();
