/*
 * Shows the live panel's tokens as rows in one painted child window, next to real check boxes for
 * the failures and a static help line. Values flow out through refresh, which compares each token
 * with what its row last showed and invalidates the rows that look different; WM_PAINT then draws
 * them from the stored text and position. Input flows back through set_token or set_failure: after
 * a drag, a key or Enter the row is forgotten and read again from the panel. editing_, dragging_
 * and keyed_ are indexes into rows_, -1 for none, so they must be reset before the rows are
 * replaced.
 */
#include "view/side_pane.h"

#include <algorithm>
#include <cmath>

#include "base/printed.h"
#include "panel/vocabulary.h"
#include "runtime/variables.h"

namespace {

// Rows repeat every 26 pixels but fill only 22, which leaves 4 between them: row 2 covers 52 to
// 74.
constexpr int row_height = 26;
constexpr int cell_height = row_height - 4;
constexpr int bar_width = 110;
constexpr int value_width = 70;
constexpr int gap = 4;
constexpr int margin = 6;
// The thumb's centre travels 110 - 2 * 5 = 100 pixels, so a pixel of drag is ten steps and the
// arrow keys are finer than the mouse.
constexpr int bar_steps = 1000;
constexpr int widest_label = 320;
constexpr int thumb_half = 5;  // the bar reads its low and high at the thumb's centre

const char rows_class[] = "PanelhostViewRows";

// The pane's pointer is null while CreateWindowExA is still sending its first messages, and again
// once the destructor has cleared it; the default procedure takes those.
LRESULT CALLBACK rows_proc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    auto* pane = reinterpret_cast<SidePane*>(GetWindowLongPtrA(h, GWLP_USERDATA));
    return pane ? pane->rows_message(h, m, w, l) : DefWindowProcA(h, m, w, l);
}

}  // namespace

std::string field_text(double value, int decimals)
{
    if (!std::isfinite(value)) return printed("%g", value);
    std::string s = printed("%.*f", decimals, value);
    // Zeros are stripped only after a decimal point, so "120" with no decimals keeps its zero,
    // while "3.00" becomes "3." and then "3".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative rounds to minus zero: -0.001 at two decimals prints "-0.00", which the
    // stripping leaves as "-0".
    if (s == "-0") s = "0";
    return s;
}

SidePane::SidePane(LivePanel& live, HWND parent, HFONT font, const char* keys_help, std::recursive_mutex& lock)
    : live_(live), parent_(parent), font_(font), keys_help_(keys_help), lock_(lock)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    // A window class is registered once per process, so a second pane finds it here and uses it as
    // it is.
    if (!GetClassInfoA(instance, rows_class, &wc)) {
        wc.lpfnWndProc = rows_proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = rows_class;
        RegisterClassA(&wc);
    }
    rows_window_ = CreateWindowExA(0, rows_class, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10, 10, parent_,
                                   nullptr, instance, nullptr);
    SetWindowLongPtrA(rows_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Forced, because a panel without tokens or failure keys equals the empty lists held so far,
    // and the help line would not be made.
    rebuild(true);
}

SidePane::~SidePane()
{
    destroy();
    if (rows_window_) {
        // Cleared first, so that the messages DestroyWindow sends do not reach a pane being
        // destroyed. The edit field is a child of this window and goes with it.
        SetWindowLongPtrA(rows_window_, GWLP_USERDATA, 0);
        DestroyWindow(rows_window_);
    }
    if (memory_) {
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // one is put back first.
        SelectObject(memory_, memory_old_);
        DeleteObject(memory_bitmap_);
        DeleteDC(memory_);
    }
}

HWND SidePane::child(const char* cls, const std::string& text, DWORD style, DWORD ex)
{
    HWND c = CreateWindowExA(ex, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent_, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    return c;
}

// Takes down what rebuild makes; the rows window and the edit field stay for the next rows. The
// field is closed and the row indexes reset while rows_ is still filled, since ReleaseCapture
// sends WM_CAPTURECHANGED back into this object at once.
void SidePane::destroy()
{
    close_field();
    if (dragging_ >= 0) ReleaseCapture();
    dragging_ = -1;
    keyed_ = -1;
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
    // Only the token numbers and keys are compared, in their order; a different name, unit or
    // range alone needs force.
    if (!force && tokens == tokens_shown_ && live_.failure_keys() == keys_shown_) return false;
    destroy();
    tokens_shown_ = tokens;
    keys_shown_ = live_.failure_keys();
    HDC dc = GetDC(parent_);
    // Measured in the font the rows are drawn with, as the widths decide the layout.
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
        row.label = t.name + (t.unit.empty() ? "" : ", " + t.unit);
        // The label column is as wide as the widest label, within 60 to 320 pixels; a longer label
        // is clipped when drawn.
        label_width_ = std::max(label_width_, std::min(widest_label, text_width(row.label) + gap));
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
    // With the narrowest labels the rows take 60 + 110 + 70 + 8 = 248 pixels, 260 with the
    // margins, unless a check box or the help line is wider.
    width_ = std::max(label_width_ + bar_width + value_width + 2 * gap, boxes_width) + 2 * margin;
    // Fills the new rows and boxes. The new controls are still 10 by 10 in the parent's corner, so
    // the caller has to call place() after a rebuild.
    refresh(true);
    return true;
}

// Stacks the rows window, the check boxes and the help line downwards. With three rows and y = 0
// the rows start at 6, are 78 high, and the first box is at 84.
void SidePane::place(int x, int y)
{
    x += margin, y += margin;
    const int rows_h = static_cast<int>(rows_.size()) * row_height;
    MoveWindow(rows_window_, x, y, width_ - 2 * margin, rows_h, TRUE);
    y += rows_h;
    for (FailureRow& f : failures_) {
        MoveWindow(f.box, x, y, width_ - 2 * margin, cell_height, TRUE);
        y += row_height;
    }
    MoveWindow(keys_, x, y + 4, width_ - 2 * margin, cell_height, TRUE);
}

// In the rows window's own pixels, as are bar_rect and value_rect, which both painting and mouse
// hits use. With labels 100 wide the bar runs from 104 to 214 and the value from 218 to 288.
RECT SidePane::row_rect(size_t row) const
{
    const int top = static_cast<int>(row) * row_height;
    return {0, top, label_width_ + bar_width + value_width + 2 * gap, top + cell_height};
}

RECT SidePane::bar_rect(size_t row) const
{
    const int top = static_cast<int>(row) * row_height;
    return {label_width_ + gap, top, label_width_ + gap + bar_width, top + cell_height};
}

RECT SidePane::value_rect(size_t row) const
{
    const int top = static_cast<int>(row) * row_height;
    const int left = label_width_ + bar_width + 2 * gap;
    return {left, top, left + value_width, top + cell_height};
}

// A position of -1 is one refresh never computes, so the row is repainted even if the panel still
// holds the old value.
void SidePane::forget(TokenRow& r)
{
    // The user had the row: draw it again.
    r.known = false;
    r.text.clear();
    r.position = -1;
}

void SidePane::refresh(bool force)
{
    RECT dirty{0, 0, 0, 0};
    for (size_t i = 0; i < rows_.size(); ++i) {
        TokenRow& r = rows_[i];
        const double v = live_.token(r.token.token);
        // NaN is unequal to itself; without the second test a NaN token would be formatted again
        // at each refresh.
        if (!force && r.known && (v == r.shown || (std::isnan(v) && std::isnan(r.shown)))) continue;
        r.shown = v, r.known = true;
        std::string text = field_text(v, r.token.decimals);
        const double span = r.token.high - r.token.low;
        // 75 in a range of 50 to 150 gives 0.25, step 250. Values outside the range put the thumb
        // at an end while the text shows them in full; an empty range or a non-finite value puts
        // it at the low end.
        const double f = std::clamp(span > 0 && std::isfinite(v) ? (v - r.token.low) / span : 0.0, 0.0, 1.0);
        const long position = std::lround(f * bar_steps);
        // A change too small to see costs no repaint: from 120.1 to 120.3 with no decimals and a
        // range of 0 to 1000, both text and step stay at 120.
        if (!force && text == r.text && position == r.position) continue;
        r.text = std::move(text);
        r.position = position;
        const RECT row = row_rect(i);
        UnionRect(&dirty, &dirty, &row);
    }
    // One repaint for every row that changed; none when nothing did.
    if (!IsRectEmpty(&dirty)) InvalidateRect(rows_window_, &dirty, FALSE);
    for (FailureRow& f : failures_) {
        const bool on = live_.failure(f.key);
        if (!force && on == f.on) continue;
        // Setting the check this way sends the parent no click, so it does not come back through
        // button_clicked.
        SendMessageA(f.box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        f.on = on;
    }
}

void SidePane::paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(rows_window_, &ps);
    RECT client;
    GetClientRect(rows_window_, &client);
    // The bitmap only grows, each side separately: 300 by 200 followed by a client of 250 by 260
    // becomes 300 by 260.
    if (!memory_ || memory_size_.cx < client.right || memory_size_.cy < client.bottom) {
        if (memory_) {
            SelectObject(memory_, memory_old_);
            DeleteObject(memory_bitmap_);
        } else {
            memory_ = CreateCompatibleDC(dc);
            SelectObject(memory_, font_);
            SetBkMode(memory_, TRANSPARENT);
        }
        memory_size_ = {std::max<LONG>(client.right, memory_size_.cx), std::max<LONG>(client.bottom, memory_size_.cy)};
        // Made from the window's context: a new memory context holds a monochrome bitmap, and one
        // compatible with it would have no colours.
        memory_bitmap_ = CreateCompatibleBitmap(dc, memory_size_.cx, memory_size_.cy);
        memory_old_ = SelectObject(memory_, memory_bitmap_);
    }
    const RECT& area = ps.rcPaint;
    FillRect(memory_, &area, GetSysColorBrush(COLOR_BTNFACE));
    for (size_t i = 0; i < rows_.size(); ++i) {
        const RECT row = row_rect(i);
        RECT both;
        if (IntersectRect(&both, &row, &area)) draw_row(memory_, i);
    }
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory_, area.left, area.top,
           SRCCOPY);
    EndPaint(rows_window_, &ps);
}

void SidePane::draw_row(HDC dc, size_t row) const
{
    const TokenRow& r = rows_[row];
    RECT label = row_rect(row);
    label.right = label.left + label_width_;
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextA(dc, r.label.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

    const RECT bar = bar_rect(row);
    const int middle = (bar.top + bar.bottom) / 2;
    RECT channel{bar.left + thumb_half - 2, middle - 2, bar.right - thumb_half + 2, middle + 2};
    DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
    // A forgotten row has no thumb until refresh has given it a position.
    if (r.position >= 0) {
        // Step 250 puts the thumb's centre 5 + 25 = 30 pixels into the bar; drag_to is the inverse
        // of this.
        const int x = bar.left + thumb_half + MulDiv(r.position, bar_width - 2 * thumb_half, bar_steps);
        RECT thumb{x - thumb_half, bar.top + 2, x + thumb_half, bar.bottom - 2};
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
    if (static_cast<int>(row) == keyed_) DrawFocusRect(dc, &bar);

    RECT value = value_rect(row);
    // BF_ADJUST shrinks the rectangle to the inside of the edge, so the fill below leaves the
    // border alone.
    DrawEdge(dc, &value, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &value, GetSysColorBrush(COLOR_WINDOW));
    value.left += 2;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextA(dc, r.text.c_str(), -1, &value, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void SidePane::press(int x, int y)
{
    // Any press in the rows closes an open field without setting its token; only Enter does that.
    close_field();
    const POINT at{x, y};
    for (size_t i = 0; i < rows_.size(); ++i) {
        const RECT bar = bar_rect(i), value = value_rect(i);
        if (PtInRect(&value, at)) {
            open_field(i);
            return;
        }
        if (PtInRect(&bar, at)) {
            // The keys move it then, as they moved a slider.
            keyed_ = static_cast<int>(i);
            // SetFocus sends no WM_SETFOCUS to a window that already has the focus, so the frame's
            // move to another bar is repainted by hand.
            if (GetFocus() == rows_window_) focus_changed(true);
            else SetFocus(rows_window_);
            dragging_ = static_cast<int>(i);
            // With the capture, moves and the release arrive even when the mouse is outside the
            // rows.
            SetCapture(rows_window_);
            drag_to(x);
            return;
        }
    }
    SetFocus(parent_);
}

// Needs dragging_ to be a row. 55 pixels into the bar is (55 - 5) / 100, step 500; beyond the ends
// the step stays at 0 or 1000.
void SidePane::drag_to(int x)
{
    const RECT bar = bar_rect(static_cast<size_t>(dragging_));
    const double f = std::clamp(double(x - bar.left - thumb_half) / (bar_width - 2 * thumb_half), 0.0, 1.0);
    set_position(static_cast<size_t>(dragging_), std::lround(f * bar_steps));
}

// The keys of a slider: a step with the arrows, a twentieth with the page
// keys, the ends with Home and End.
bool SidePane::key(WPARAM code)
{
    // False hands the key on to the default procedure.
    if (keyed_ < 0 || static_cast<size_t>(keyed_) >= rows_.size()) return false;
    const size_t row = static_cast<size_t>(keyed_);
    const long now = std::max(rows_[row].position, 0L);
    long position = now;
    switch (code) {
    case VK_LEFT:
    case VK_UP: position = now - 1; break;
    case VK_RIGHT:
    case VK_DOWN: position = now + 1; break;
    case VK_PRIOR: position = now - bar_steps / 20; break;
    case VK_NEXT: position = now + bar_steps / 20; break;
    case VK_HOME: position = 0; break;
    case VK_END: position = bar_steps; break;
    default: return false;
    }
    set_position(row, std::clamp(position, 0L, long(bar_steps)));
    return true;
}

// The token at a step of the bar, as a slider sets it.
void SidePane::set_position(size_t row, long position)
{
    TokenRow& r = rows_[row];
    // Setting the step the thumb is already at would round the value to it: 450 in a range up to
    // 400 sits at step 1000, and End leaves it at 450.
    if (r.known && position == r.position) return;
    live_.set_token(r.token.token, r.token.low + double(position) / bar_steps * (r.token.high - r.token.low));
    forget(r);
    refresh(false);
}

void SidePane::focus_changed(bool has_focus)
{
    // Once the focus is lost the keys move nothing until a bar is pressed again.
    if (!has_focus) keyed_ = -1;
    // The focus frame drawn or taken away.
    InvalidateRect(rows_window_, nullptr, FALSE);
}

void SidePane::open_field(size_t row)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!field_) {
        // Made at the first use and then moved from row to row. Being a child of the rows window,
        // it reports its loss of focus there, and WS_CLIPCHILDREN keeps the painting off it.
        field_ = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 10, 10, rows_window_,
                                 nullptr, instance, nullptr);
        SendMessageA(field_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    editing_ = static_cast<int>(row);
    const RECT cell = value_rect(row);
    SetWindowTextA(field_, rows_[row].text.c_str());
    SetWindowPos(field_, HWND_TOP, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top,
                 SWP_SHOWWINDOW);
    SetFocus(field_);
    // Selected, so that what is typed replaces it.
    SendMessageA(field_, EM_SETSEL, 0, -1);
}

void SidePane::close_field()
{
    if (editing_ < 0) return;
    editing_ = -1;  // first: taking its focus away comes back here
    // When the user has clicked elsewhere the focus is already there and must not be pulled to the
    // parent.
    if (GetFocus() == field_) SetFocus(parent_);
    ShowWindow(field_, SW_HIDE);
}

bool SidePane::button_clicked(HWND control)
{
    for (FailureRow& f : failures_) {
        if (control != f.box) continue;
        // The box has toggled itself by now, so its state is read, not flipped. Keeping it in f.on
        // stops refresh from setting it again.
        f.on = SendMessageA(f.box, BM_GETCHECK, 0, 0) == BST_CHECKED;
        live_.set_failure(f.key, f.on);
        SetFocus(parent_);
        return true;
    }
    return false;
}

bool SidePane::field_key(const MSG& msg)
{
    // The kind of message is not looked at, so the caller must pass key presses only, before they
    // are dispatched to the field.
    if (!field_ || msg.hwnd != field_ || editing_ < 0) return false;
    if (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE) return false;
    TokenRow& r = rows_[static_cast<size_t>(editing_)];
    if (msg.wParam == VK_RETURN) {
        char text[64] = "";
        GetWindowTextA(field_, text, sizeof text);
        double v = 0;
        // Text that does not parse leaves the token alone, and the row shows the panel's value
        // again.
        if (parse_value(text, v)) live_.set_token(r.token.token, v);
        forget(r);
    }
    close_field();
    refresh(false);
    return true;
}

// The lock has to be recursive: SetFocus and ReleaseCapture in the handlers send messages to this
// window at once, and these enter here again on the same thread.
LRESULT SidePane::rows_message(HWND h, UINT m, WPARAM w, LPARAM l)
{
    LRESULT result = 0;
    {
        // Not around DefWindowProc: its modal loops would hold the lock.
        std::lock_guard hold(lock_);
        if (rows_handled(m, w, l, result)) return result;
    }
    return DefWindowProcA(h, m, w, l);
}

bool SidePane::rows_handled(UINT m, WPARAM w, LPARAM l, LRESULT& result)
{
    switch (m) {
    case WM_PAINT:
        paint();
        return true;
    case WM_ERASEBKGND:
        result = 1;  // painted whole in WM_PAINT
        return true;
    case WM_LBUTTONDOWN:
        press(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
        return true;
    case WM_MOUSEMOVE:
        // Captured coordinates can be negative: 5 pixels left of the window arrives as 65531 and
        // is -5 only as a short.
        if (dragging_ >= 0) drag_to(static_cast<short>(LOWORD(l)));
        return true;
    case WM_LBUTTONUP:
        if (dragging_ >= 0) {
            dragging_ = -1;
            ReleaseCapture();
        }
        return true;
    // Also ends a drag when another window takes the capture and no button release will come.
    case WM_CAPTURECHANGED:
        dragging_ = -1;
        return true;
    case WM_KEYDOWN:
        return key(w);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        focus_changed(m == WM_SETFOCUS);
        return true;
    case WM_COMMAND:
        // Leaving the field leaves its value.
        if (reinterpret_cast<HWND>(l) == field_ && HIWORD(w) == EN_KILLFOCUS) close_field();
        return true;
    default:
        return false;
    }
}

void SidePane::print_places(std::ostream& out) const
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        const RECT v = value_rect(i), b = bar_rect(i);
        POINT field{(v.left + v.right) / 2, (v.top + v.bottom) / 2};
        // The thumb's centres at both ends: a press at low.x gives step 0 and one at high.x step
        // 1000, as drag_to counts.
        POINT low{b.left + thumb_half, (b.top + b.bottom) / 2}, high{b.right - thumb_half, low.y};
        for (POINT* p : {&field, &low, &high}) ClientToScreen(rows_window_, p);
        const std::string token = hex(rows_[i].token.token);
        out << "field " << token << " at " << field.x << "," << field.y << "\n";
        out << "bar " << token << " from " << low.x << " to " << high.x << " at " << low.y << "\n";
    }
    for (const FailureRow& f : failures_) {
        RECT r;
        GetWindowRect(f.box, &r);
        // The box itself, at the left of its text.
        out << "failure " << hex(f.key) << " at " << r.left + 8 << "," << (r.top + r.bottom) / 2 << "\n";
    }
}
