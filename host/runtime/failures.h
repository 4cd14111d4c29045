// Failure conditions the host keeps, and what it does to an element that
// lists an active one:
//   action 0  lamp dark: an icon shows image 0
//   action 1  needle frozen: a needle keeps its last angle
//   action 3  text blanked: a string draws its box without text
// Any other action, and these on other element kinds, change nothing.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "framework/gauge_records.h"

enum : uint32_t {
    failure_action_lamp_dark = 0,
    failure_action_needle_frozen = 1,
    failure_action_text_blank = 3,
};

class Failures {
public:
    void set(uint32_t key, bool active);
    bool active(uint32_t key) const { return active_.count(key) != 0; }

    // True if `list` holds an active failure with this action.
    bool acts(const std::vector<FailureRecord*>& list, uint32_t action) const;

private:
    std::set<uint32_t> active_;
};
