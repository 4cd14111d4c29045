/*
 * Wraps a common-controls status bar, which works out its own place and height when sent WM_SIZE.
 */
#include "view/status_line.h"

#include <commctrl.h>

StatusLine::StatusLine(HWND parent, HFONT font)
{
    bar_ = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    SendMessageA(bar_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageA(bar_, WM_SIZE, 0, 0);
}

int StatusLine::height() const
{
    RECT s;
    GetWindowRect(bar_, &s);
    return s.bottom - s.top;
}

void StatusLine::place(int width)
{
    SendMessageA(bar_, WM_SIZE, 0, 0);
    // At width 1000 the left part ends at 600; -1 runs the right one to the edge.
    int parts[] = {width * 3 / 5, -1};
    SendMessageA(bar_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
}

void StatusLine::show(const std::string& left, const std::string& right, bool force)
{
    const std::string* texts[] = {&left, &right};
    for (int i = 0; i < 2; ++i) {
        // The copies start empty, as the bar does, so an empty first text is sent only when
        // forced.
        if (force || *texts[i] != shown_[i]) {
            shown_[i] = *texts[i];
            SendMessageA(bar_, SB_SETTEXTA, i, reinterpret_cast<LPARAM>(shown_[i].c_str()));
        }
    }
}
