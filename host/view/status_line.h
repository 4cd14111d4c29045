// The window's status bar: what is under the mouse or the latest problem
// on the left, the run's state on the right. Each part is sent only when
// its text changes.
#pragma once

#include <windows.h>

#include <string>

class StatusLine {
public:
    StatusLine(HWND parent, HFONT font);
    int height() const;
    void place(int width);
    void show(const std::string& left, const std::string& right, bool force = false);

private:
    HWND bar_ = nullptr;
    std::string shown_[2];
};
