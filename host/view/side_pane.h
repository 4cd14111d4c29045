// The window's side pane: a row per token the panel reads (its name and
// unit, a slider over its range, an edit field) and a check box per
// failure key, then the keys' help line. Rebuilt whole when the panel's
// tokens change (a restart, a reloaded module that reads others).
#pragma once

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "view/live_panel.h"

class SidePane {
public:
    SidePane(LivePanel& live, HWND parent, HFONT font, const char* keys_help);
    ~SidePane();

    // Makes the controls anew when the panel reads other tokens or keys
    // than those shown (or always, with force). True if it did.
    bool rebuild(bool force = false);
    // Pixels the pane needs across: its widest label fits.
    int width() const { return width_; }
    void place(int x, int y);
    // The controls brought to the panel's values (only what differs).
    void refresh(bool force);

    // Messages to the parent that are the pane's; true if handled.
    bool slider_moved(HWND control);
    bool button_clicked(HWND control);
    bool edit_focused(HWND control);
    // Enter in a field sets its token, Escape leaves it; true if `msg`
    // went to a field.
    bool field_key(const MSG& msg);

    // "field 0x3D at X,Y" per row, screen pixels, for drivers of the window.
    void print_places(std::ostream& out) const;

private:
    struct TokenRow {
        PanelToken token;
        HWND label = nullptr, slider = nullptr, edit = nullptr;
        double shown = 0.0;
        bool known = false;  // `shown` is what the controls hold
        std::string text;
        long position = -1;
    };
    struct FailureRow {
        uint32_t key = 0;
        HWND box = nullptr;
    };
    void destroy();
    HWND child(const char* cls, const std::string& text, DWORD style, DWORD ex = 0);
    void forget(TokenRow& r);

    LivePanel& live_;
    HWND parent_;
    HFONT font_;
    const char* keys_help_;
    std::vector<TokenRow> rows_;
    std::vector<FailureRow> failures_;
    HWND keys_ = nullptr;
    int label_width_ = 0, width_ = 0;
    std::vector<uint32_t> tokens_shown_, keys_shown_;
};

// A value as a field shows it: rounded to `decimals` places, no trailing
// zeros ("161.6", "3", "-0.25").
std::string field_text(double value, int decimals);
