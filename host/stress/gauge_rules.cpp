/*
 * Finds a gauge's entry by its exact name, the first match winning, and joins all entries' edges
 * in table order with duplicates kept.
 */
#include "stress/gauge_rules.h"

const GaugeRules* find_rules(const RuleTable& table, const std::string& gauge_name)
{
    for (const GaugeRules& r : table) {
        if (gauge_name == r.gauge_name) {
            return &r;
        }
    }
    return nullptr;
}

std::vector<double> table_edges(const RuleTable& table)
{
    std::vector<double> edges;
    for (const GaugeRules& r : table) {
        edges.insert(edges.end(), r.edges.begin(), r.edges.end());
    }
    return edges;
}
