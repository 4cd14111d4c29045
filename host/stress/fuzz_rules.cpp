#include "stress/fuzz_rules.h"

#include <cmath>

#include "runtime/element_kinds.h"

namespace {

uint32_t first_token(const ElementHeader* e)
{
    const std::vector<uint32_t> tokens = element_tokens(e);
    return tokens.empty() ? 0 : tokens[0];
}

}  // namespace

const CallbackRule* rule_for(const std::vector<CallbackRule>& rules, const ElementHeader* element)
{
    for (const CallbackRule& r : rules) {
        // The first match wins and a resource_id of 0 accepts any, so a specific rule must precede
        // a general one.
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
