/*
 * Builds two list boxes side by side and keeps them in step with what LivePanel has gathered.
 * refresh() compares its own two counters with the panel's log serial and expectation count, and
 * appends the rows not yet shown. The expectation box is owner-drawn, so its rows reach the screen
 * through draw_item(), which relies on row numbers matching indexes into the panel's expectations.
 */
#include "view/log_pane.h"

#include <string>

LogPane::LogPane(LivePanel& live, HWND parent, HFONT font) : live_(live)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    log_ = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "",
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL, 0, 0, 10, 10, parent,
                           nullptr, instance, nullptr);
    expect_ = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "",
                              WS_CHILD | (live_.has_scenario() ? WS_VISIBLE : 0) | WS_VSCROLL | LBS_NOINTEGRALHEIGHT |
                                  LBS_NOSEL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                              0, 0, 10, 10, parent, nullptr, instance, nullptr);
    for (HWND c : {log_, expect_}) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void LogPane::place(int x, int y, int width, int height)
{
    // With a scenario a width of 500 splits into 300 and 200; the second box takes the remainder,
    // so rounding leaves no gap.
    const int log_w = live_.has_scenario() ? width * 3 / 5 : width;
    MoveWindow(log_, x, y, log_w, height, TRUE);
    MoveWindow(expect_, x + log_w, y, width - log_w, height, TRUE);
}

void LogPane::refresh()
{
    const auto& log = live_.log();
    // Serial of the oldest line still held: with serial 1200 and 500 lines it is 700. A log_shown_
    // behind that must jump ahead, as the lines between are gone and the unsigned index below
    // would wrap.
    const uint64_t first = live_.log_serial() - log.size();
    if (log_shown_ < first) log_shown_ = first;
    bool added = false;
    for (; log_shown_ < live_.log_serial(); ++log_shown_) {
        SendMessageA(log_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(log[log_shown_ - first].c_str()));
        added = true;
    }
    if (added) {
        while (SendMessageA(log_, LB_GETCOUNT, 0, 0) > static_cast<LRESULT>(LivePanel::max_log)) {
            SendMessageA(log_, LB_DELETESTRING, 0, 0);
        }
        SendMessageA(log_, LB_SETTOPINDEX, SendMessageA(log_, LB_GETCOUNT, 0, 0) - 1, 0);
    }
    const auto& ex = live_.expectations();
    // Fewer expectations than rows means the list was started again, so the box is emptied and
    // refilled from index 0.
    if (expectations_shown_ > ex.size()) {
        SendMessageA(expect_, LB_RESETCONTENT, 0, 0);
        expectations_shown_ = 0;
    }
    for (; expectations_shown_ < ex.size(); ++expectations_shown_) {
        SendMessageA(expect_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ex[expectations_shown_].c_str()));
        SendMessageA(expect_, LB_SETTOPINDEX, expectations_shown_, 0);
    }
}

bool LogPane::draw_item(const DRAWITEMSTRUCT& item)
{
    if (item.hwndItem != expect_) return false;
    // Windows sends -1 for an empty list box: the message is handled, but there is no row to draw.
    if (item.itemID == static_cast<UINT>(-1)) return true;
    const auto& ex = live_.expectations();
    if (item.itemID >= ex.size()) return true;
    const std::string& line = ex[item.itemID];
    const bool failed = line.find("FAILED") != std::string::npos;
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    if (failed) {
        HBRUSH pink = CreateSolidBrush(RGB(255, 225, 225));
        FillRect(dc, &r, pink);
        DeleteObject(pink);
    } else {
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, failed ? RGB(190, 0, 0) : GetSysColor(COLOR_WINDOWTEXT));
    r.left += 2;
    DrawTextA(dc, line.c_str(), static_cast<int>(line.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    return true;
}
