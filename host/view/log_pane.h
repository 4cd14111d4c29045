// The window's log of clicks, events, answers and reloads, and beside it
// the scenario's expectations, a failed one marked in red.
#pragma once

#include <windows.h>

#include "view/live_panel.h"

class LogPane {
public:
    LogPane(LivePanel& live, HWND parent, HFONT font);
    void place(int x, int y, int width, int height);
    // Adds what the panel logged since the last call.
    void refresh();
    // The parent's WM_DRAWITEM for the expectations; true if it was theirs.
    bool draw_item(const DRAWITEMSTRUCT& item);

private:
    LivePanel& live_;
    HWND log_ = nullptr, expect_ = nullptr;
    uint64_t log_shown_ = 0;
    size_t expectations_shown_ = 0;
};
