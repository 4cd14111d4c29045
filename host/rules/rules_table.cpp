#include "rules_table.h"

const RuleTable& gauge_rule_table()
{
    static const RuleTable table = {
        ardwick_rules(),  bellhurst_rules(), corvane_rules(),   dunholt_rules(),
        elsmere_rules(),  fallowby_rules(),  greythorn_rules(), hasketon_rules(),
    };
    return table;
}
