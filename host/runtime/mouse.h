// A gauge's mouse areas: the list the module handed over, whether it is
// live, and the hit test. A click is a left single click, the condition
// mouse_condition_click that clickable areas carry in mouse_flags.
#pragma once

#include <vector>

#include "framework/gauge_records.h"

struct MouseAreas {
    MouseRect* list = nullptr;
    std::vector<MouseRect*> records;  // parent .. end of list
    PixelBox parent_box{};            // the whole background
    bool installed = false;
    bool live = false;                // registered (610) or installed (800)

    void take(MouseRect* list, std::vector<MouseRect*> records, PixelSize background);
    void clear() { *this = MouseAreas{}; }

    // Index in `records` of the one child a click at background pixel
    // (x, y) triggers, or -1: children are matched in list order, the first
    // whose box holds the pixel and whose flags hold the condition.
    int hit(int x, int y, uint32_t condition = mouse_condition_click) const;
    // The parent's help number (0 without a list).
    uint32_t help_id() const { return records.empty() ? 0 : records.front()->help_id; }
};
