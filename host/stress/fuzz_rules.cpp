#include "stress/fuzz_rules.h"

#include <cmath>

namespace {

uint32_t first_token(const ElementHeader* e)
{
    switch (e->element_type) {
    case element_kind_needle:
        return reinterpret_cast<const NeedleElement*>(e)->source_var.var_id;
    case element_kind_icon:
        return reinterpret_cast<const IconElement*>(e)->source_var.var_id;
    case element_kind_text:
        return reinterpret_cast<const StringElement*>(e)->source_var[0].var_id;
    default:
        return 0;
    }
}

}  // namespace

const CallbackRule* rule_for(const std::vector<CallbackRule>& rules, const ElementHeader* element)
{
    for (const CallbackRule& r : rules) {
        if (r.element_type == element->element_type && r.token == first_token(element) &&
            (r.resource_id == 0 || r.resource_id == element->resource_id)) {
            return &r;
        }
    }
    return nullptr;
}

bool same_value(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
