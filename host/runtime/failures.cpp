/*
 * Keeps the set of active failure keys and tells whether an element's failure list holds an active
 * one with a given action.
 */
#include "runtime/failures.h"

void Failures::set(uint32_t key, bool on)
{
    if (on) {
        active_.insert(key);
    } else {
        active_.erase(key);
    }
}

bool Failures::acts(const std::vector<FailureRecord*>& list, uint32_t action) const
{
    for (const FailureRecord* record : list) {
        if (record->failure_action == action && active(record->failure_key)) {
            return true;
        }
    }
    return false;
}
