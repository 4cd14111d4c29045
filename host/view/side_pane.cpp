#include "view/side_pane.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>

#include "base/printed.h"
#include "panel/vocabulary.h"
#include "runtime/variables.h"

namespace {

constexpr int row_height = 26;
constexpr int slider_width = 110;
constexpr int edit_width = 70;
constexpr int gap = 4;
constexpr int margin = 6;
constexpr int slider_steps = 1000;
constexpr int widest_label = 320;

}  // namespace

std::string field_text(double value, int decimals)
{
    if (!std::isfinite(value)) return printed("%g", value);
    std::string s = printed("%.*f", decimals, value);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

SidePane::SidePane(LivePanel& live, HWND parent, HFONT font, const char* keys_help)
    : live_(live), parent_(parent), font_(font), keys_help_(keys_help)
{
    rebuild(true);
}

SidePane::~SidePane()
{
    destroy();
}

HWND SidePane::child(const char* cls, const std::string& text, DWORD style, DWORD ex)
{
    HWND c = CreateWindowExA(ex, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent_, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    return c;
}

void SidePane::destroy()
{
    for (TokenRow& r : rows_) {
        for (HWND c : {r.label, r.slider, r.edit}) DestroyWindow(c);
    }
    for (FailureRow& f : failures_) DestroyWindow(f.box);
    if (keys_) DestroyWindow(keys_);
    rows_.clear();
    failures_.clear();
    keys_ = nullptr;
}

bool SidePane::rebuild(bool force)
{
    std::vector<uint32_t> tokens;
    for (const PanelToken& t : live_.tokens()) tokens.push_back(t.token);
    if (!force && tokens == tokens_shown_ && live_.failure_keys() == keys_shown_) return false;
    destroy();
    tokens_shown_ = tokens;
    keys_shown_ = live_.failure_keys();
    HDC dc = GetDC(parent_);
    HGDIOBJ old = SelectObject(dc, font_);
    auto text_width = [&](const std::string& s) {
        SIZE size{0, 0};
        GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &size);
        return static_cast<int>(size.cx);
    };
    label_width_ = 60;
    int boxes_width = text_width(keys_help_);
    for (const PanelToken& t : live_.tokens()) {
        TokenRow row;
        row.token = t;
        const std::string label = t.name + (t.unit.empty() ? "" : ", " + t.unit);
        label_width_ = std::max(label_width_, std::min(widest_label, text_width(label) + gap));
        row.label = child("STATIC", label, SS_LEFTNOWORDWRAP | SS_CENTERIMAGE);
        row.slider = child(TRACKBAR_CLASSA, "", TBS_HORZ | TBS_NOTICKS);
        SendMessageA(row.slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, slider_steps));
        SendMessageA(row.slider, TBM_SETPAGESIZE, 0, slider_steps / 20);
        row.edit = child("EDIT", "", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
        rows_.push_back(row);
    }
    for (uint32_t key : live_.failure_keys()) {
        FailureRow f;
        f.key = key;
        const FailureName* name = failure_of(key);
        const std::string text =
            name ? std::string("failure ") + name->name + " (" + hex(key) + ")" : "failure " + hex(key);
        boxes_width = std::max(boxes_width, text_width(text) + 24);  // and the box itself
        f.box = child("BUTTON", text, BS_AUTOCHECKBOX);
        failures_.push_back(f);
    }
    keys_ = child("STATIC", keys_help_, SS_LEFTNOWORDWRAP);
    SelectObject(dc, old);
    ReleaseDC(parent_, dc);
    width_ = std::max(label_width_ + slider_width + edit_width + 2 * gap, boxes_width) + 2 * margin;
    refresh(true);
    return true;
}

void SidePane::place(int x, int y)
{
    x += margin, y += margin;
    for (TokenRow& r : rows_) {
        MoveWindow(r.label, x, y, label_width_, row_height - 4, TRUE);
        MoveWindow(r.slider, x + label_width_ + gap, y, slider_width, row_height - 4, TRUE);
        MoveWindow(r.edit, x + label_width_ + slider_width + 2 * gap, y, edit_width, row_height - 4, TRUE);
        y += row_height;
    }
    for (FailureRow& f : failures_) {
        MoveWindow(f.box, x, y, width_ - 2 * margin, row_height - 4, TRUE);
        y += row_height;
    }
    MoveWindow(keys_, x, y + 4, width_ - 2 * margin, row_height - 4, TRUE);
}

void SidePane::forget(TokenRow& r)
{
    // The user had the control: set it again.
    r.known = false;
    r.text.clear();
    r.position = -1;
}

void SidePane::refresh(bool force)
{
    HWND focus = GetFocus();
    HWND capture = GetCapture();
    for (TokenRow& r : rows_) {
        const double v = live_.token(r.token.token);
        if (!force && r.known && (v == r.shown || (std::isnan(v) && std::isnan(r.shown)))) continue;
        r.shown = v, r.known = true;
        // Under Wine every message to a control is a trip through its
        // window procedure and often a repaint: only what looks different.
        std::string text = field_text(v, r.token.decimals);
        if (focus != r.edit && (force || text != r.text)) {
            SetWindowTextA(r.edit, text.c_str());
            r.text = std::move(text);
        }
        if (capture != r.slider) {
            const double span = r.token.high - r.token.low;
            double f = span > 0 && std::isfinite(v) ? (v - r.token.low) / span : 0.0;
            f = std::clamp(f, 0.0, 1.0);
            const long position = std::lround(f * slider_steps);
            if (force || position != r.position) {
                SendMessageA(r.slider, TBM_SETPOS, TRUE, static_cast<LPARAM>(position));
                r.position = position;
            }
        }
    }
    for (FailureRow& f : failures_) {
        const bool on = live_.failure(f.key);
        if (force || (SendMessageA(f.box, BM_GETCHECK, 0, 0) == BST_CHECKED) != on) {
            SendMessageA(f.box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

bool SidePane::slider_moved(HWND control)
{
    for (TokenRow& r : rows_) {
        if (control != r.slider) continue;
        const double f = double(SendMessageA(r.slider, TBM_GETPOS, 0, 0)) / slider_steps;
        live_.set_token(r.token.token, r.token.low + f * (r.token.high - r.token.low));
        forget(r);
        refresh(false);
        return true;
    }
    return false;
}

bool SidePane::button_clicked(HWND control)
{
    for (FailureRow& f : failures_) {
        if (control != f.box) continue;
        live_.set_failure(f.key, SendMessageA(f.box, BM_GETCHECK, 0, 0) == BST_CHECKED);
        SetFocus(parent_);
        return true;
    }
    return false;
}

bool SidePane::edit_focused(HWND control)
{
    for (TokenRow& r : rows_) {
        if (control != r.edit) continue;
        // What is typed replaces the value: posted, so that the click that
        // gave the focus has placed its caret first.
        PostMessageA(r.edit, EM_SETSEL, 0, -1);
        return true;
    }
    return false;
}

bool SidePane::field_key(const MSG& msg)
{
    for (TokenRow& r : rows_) {
        if (r.edit != msg.hwnd) continue;
        if (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE) return false;
        char text[64] = "";
        GetWindowTextA(r.edit, text, sizeof text);
        double v = 0;
        if (msg.wParam == VK_RETURN && parse_value(text, v)) live_.set_token(r.token.token, v);
        forget(r);
        SetFocus(parent_);
        refresh(false);
        return true;
    }
    return false;
}

void SidePane::print_places(std::ostream& out) const
{
    for (const TokenRow& r : rows_) {
        RECT e;
        GetWindowRect(r.edit, &e);
        out << "field " << hex(r.token.token) << " at " << (e.left + e.right) / 2 << "," << (e.top + e.bottom) / 2
            << "\n";
    }
}
