// The rule table: what each gauge must do under the fuzz and the soak, one
// entry per gauge, each written in its own file beside this one.
#pragma once

#include "stress/gauge_rules.h"

const RuleTable& gauge_rule_table();
