// Failure conditions the host keeps, and what it does to an element that
// lists an active one:
//   failure_action_lamp_dark      an icon shows image 0
//   failure_action_needle_frozen  a needle keeps its last angle
//   failure_action_text_blank     a string draws its box without text
// Any other action, and these on other element kinds, change nothing.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "framework/gauge_records.h"

class Failures {
public:
    void set(uint32_t key, bool active);
    bool active(uint32_t key) const { return active_.count(key) != 0; }

    // True if `list` holds an active failure with this action.
    bool acts(const std::vector<FailureRecord*>& list, uint32_t action) const;

private:
    std::set<uint32_t> active_;
};
