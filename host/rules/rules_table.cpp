/*
 * Collects the rules of the eight gauges into one table, built on the first call and returned by
 * reference afterwards; a new gauge needs a declaration and an entry.
 */
#include "rules/rules_table.h"

// Each in the file of its module's name: <module>.cpp.
GaugeRules ardwick_rules();
GaugeRules bellhurst_rules();
GaugeRules corvane_rules();
GaugeRules dunholt_rules();
GaugeRules elsmere_rules();
GaugeRules fallowby_rules();
GaugeRules greythorn_rules();
GaugeRules hasketon_rules();

const RuleTable& gauge_rule_table()
{
    static const RuleTable table = {
        ardwick_rules(), bellhurst_rules(), corvane_rules(),   dunholt_rules(),
        elsmere_rules(), fallowby_rules(),  greythorn_rules(), hasketon_rules(),
    };
    return table;
}
