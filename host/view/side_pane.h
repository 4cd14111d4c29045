// The window's side pane: a row per token the panel reads (its name and
// unit, a bar over its range, its value) and a check box per failure key,
// then the keys' help line. Rebuilt whole when the panel's tokens change
// (a restart, a reloaded module that reads others).
//
// The token rows are one window of the pane's own, painted at once: under
// Wine a control per value repaints itself on its own, a dozen trips to
// the server each, every second a needle moves.
#pragma once

#include <windows.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "view/live_panel.h"

class SidePane {
public:
    // `lock` is the one the live panel is shared under: the rows window's
    // messages set and read tokens holding it.
    SidePane(LivePanel& live, HWND parent, HFONT font, const char* keys_help, std::recursive_mutex& lock);
    ~SidePane();
    SidePane(const SidePane&) = delete;
    SidePane& operator=(const SidePane&) = delete;

    // Makes the rows anew when the panel reads other tokens or keys than
    // those shown (or always, with force). True if it did.
    bool rebuild(bool force = false);
    // Pixels the pane needs across: its widest label fits.
    int width() const { return width_; }
    void place(int x, int y);
    // The rows brought to the panel's values: only rows that look
    // different are repainted, together.
    void refresh(bool force);

    // A check box's click, sent to the parent; true if it was the pane's.
    bool button_clicked(HWND control);
    // Enter in the value field sets its token, Escape leaves it; true if
    // `msg` went to the field.
    bool field_key(const MSG& msg);

    // "field 0x3D at X,Y" per row (the value's centre) and "bar 0x3D from
    // X0 to X1 at Y" (where the bar reads its low and its high), screen
    // pixels, for drivers of the window.
    void print_places(std::ostream& out) const;

    // The rows window's messages, under the lock.
    LRESULT rows_message(HWND h, UINT m, WPARAM w, LPARAM l);

private:
    struct TokenRow {
        PanelToken token;
        std::string label;
        double shown = 0.0;
        bool known = false;  // `shown` is what `text` and `position` are of
        std::string text;    // as drawn
        long position = -1;  // the thumb, in steps of the range
    };
    struct FailureRow {
        uint32_t key = 0;
        HWND box = nullptr;
        bool on = false;  // as the box shows it
    };
    void destroy();
    HWND child(const char* cls, const std::string& text, DWORD style, DWORD ex = 0);
    void forget(TokenRow& r);
    RECT row_rect(size_t row) const;
    RECT bar_rect(size_t row) const;
    RECT value_rect(size_t row) const;
    void paint();
    void draw_row(HDC dc, size_t row) const;
    bool rows_handled(UINT m, WPARAM w, LPARAM l, LRESULT& result);
    void press(int x, int y);
    void drag_to(int x);
    bool key(WPARAM code);
    void set_position(size_t row, long position);
    void focus_changed(bool has_focus);
    void open_field(size_t row);
    void close_field();

    LivePanel& live_;
    HWND parent_;
    HFONT font_;
    const char* keys_help_;
    std::recursive_mutex& lock_;
    HWND rows_window_ = nullptr;
    HWND field_ = nullptr;  // the one edit field, over the value being typed
    int editing_ = -1;      // its row, -1 while closed
    int dragging_ = -1;     // the row whose bar has the mouse
    int keyed_ = -1;        // the row whose bar the keys move, while the rows have the focus
    HDC memory_ = nullptr;  // the rows drawn here, then put on the screen at once
    HBITMAP memory_bitmap_ = nullptr;
    HGDIOBJ memory_old_ = nullptr;
    SIZE memory_size_{0, 0};
    std::vector<TokenRow> rows_;
    std::vector<FailureRow> failures_;
    HWND keys_ = nullptr;
    int label_width_ = 0, width_ = 0;
    std::vector<uint32_t> tokens_shown_, keys_shown_;
};

// A value as a field shows it: rounded to `decimals` places, no trailing
// zeros ("161.6", "3", "-0.25").
std::string field_text(double value, int decimals);
