#include "view/view_window.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/printed.h"
#include "panel/vocabulary.h"

namespace {

constexpr double zooms[] = {1.0, 1.5, 2.0};
constexpr int side_width = 340;
constexpr int log_height = 150;
constexpr int row_height = 26;
constexpr int slider_steps = 1000;
constexpr double poll_seconds = 0.25;    // module files, about four times a second
constexpr double refresh_seconds = 1.0;  // side pane values and the status line
constexpr int cursor_hand = 5;           // a mouse area's cursor shape for a hand
constexpr int max_catch_up = 3;          // updates run at once after a stall; more are dropped

const char main_class[] = "PanelhostView";
const char panel_class[] = "PanelhostViewPanel";


double cpu_seconds()
{
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto s = [](const FILETIME& f) { return ((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) * 1e-7; };
    return s(kernel) + s(user);
}

std::string number_text(double v)
{
    return printed("%.6g", v);
}

struct TokenRow {
    PanelToken token;
    HWND label = nullptr, slider = nullptr, edit = nullptr;
    double shown = std::nan("");
    // What the controls hold: each is sent a change only when it differs.
    std::string text;
    long position = -1;
};

struct FailureRow {
    uint32_t key = 0;
    HWND box = nullptr;
};

class ViewWindow {
public:
    ViewWindow(LivePanel& live, const ViewOptions& options, std::ostream& out, std::ostream& err)
        : live_(live), options_(options), out_(out), err_(err)
    {
    }
    int run();

    LRESULT main_message(HWND h, UINT m, WPARAM w, LPARAM l);
    LRESULT panel_message(HWND h, UINT m, WPARAM w, LPARAM l);

private:
    bool create();
    void make_side_pane();
    void layout();
    void set_zoom(int index);
    void make_surface();
    void scale_into_surface(const Canvas& picture, const Box& box, RECT& out);
    void grey_into_surface(const Box& box, RECT& out);
    void present(const std::vector<RECT>& rects);
    void draw_overlay(HDC dc, const RECT* only);
    void update_and_show(int updates);
    void show_changes();
    void refresh_side(bool force);
    void refresh_status(bool force);
    void refresh_log();
    bool shortcut(const MSG& msg);
    void restart();
    void click_at(int cx, int cy);
    bool to_panel(int cx, int cy, int& px, int& py) const;
    void scroll(int bar, int code);
    void clamp_scroll();
    void print_places();
    void bench_drive();
    void bench_report();

    LivePanel& live_;
    ViewOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    HINSTANCE instance_ = GetModuleHandleA(nullptr);
    HWND main_ = nullptr, panel_ = nullptr, status_ = nullptr, log_ = nullptr, expect_ = nullptr, keys_ = nullptr;
    HFONT font_ = nullptr;
    std::vector<TokenRow> rows_;
    std::vector<FailureRow> failures_;

    int zoom_index_ = 0;
    double zoom_ = 1.0;
    HDC surface_dc_ = nullptr;
    HDC panel_dc_ = nullptr;  // the panel window's own (CS_OWNDC)
    HBITMAP surface_ = nullptr;
    HGDIOBJ surface_old_ = nullptr;
    uint32_t* bits_ = nullptr;
    int surface_w_ = 0, surface_h_ = 0;
    int scroll_x_ = 0, scroll_y_ = 0;
    std::vector<int> column_source_;  // surface column -> panel column at this zoom
    // At a zoom that is not whole, each surface pixel mixes two panel
    // columns and two rows: the first of each, and the second's weight of 256.
    struct Tap {
        int first, second;
        uint32_t weight;
    };
    std::vector<Tap> column_taps_, row_taps_;
    bool smooth_ = false;
    std::vector<Box> changed_;
    std::vector<bool> greyed_;

    bool paused_ = false;
    bool overlay_ = false;
    double next_update_ = 0.0;
    double next_poll_ = 0.0;
    double next_refresh_ = 0.0;
    uint64_t log_shown_ = 0;
    size_t expectations_shown_ = 0;
    std::string status_text_[2];
    std::string fault_reported_;
    LivePanel::Hover hover_;
    std::vector<std::string> faults_printed_;
    bool scenario_reported_ = false;
    FeedStatus feed_shown_ = FeedStatus::waiting;

    // Benchmark
    double bench_start_ = 0.0, bench_cpu_ = 0.0;
    double bench_wall_ = 0.0, bench_cpu_used_ = 0.0;  // at the end of the measured span
    uint64_t bench_updates_ = 0;
    double bench_pixels_ = 0.0;
    double next_bench_click_ = 0.0;
    double click_posted_ = -1.0;
    int click_gauge_ = -1;
    std::vector<double> latencies_;  // shown by the click's own update
    std::vector<double> later_;      // shown by a later one (the gauge's own delay)
    uint64_t click_update_ = 0;
    int unchanged_clicks_ = 0;
    std::vector<POINT> bench_clicks_;  // the middle of every area that sends an event
    std::vector<int> bench_click_gauges_;
    size_t bench_click_next_ = 0;
    bool bench_done_ = false;
};

ViewWindow* self = nullptr;

LRESULT CALLBACK main_proc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    return self ? self->main_message(h, m, w, l) : DefWindowProcA(h, m, w, l);
}

LRESULT CALLBACK panel_proc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    return self ? self->panel_message(h, m, w, l) : DefWindowProcA(h, m, w, l);
}

bool ViewWindow::create()
{
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSA wc{};
    wc.lpfnWndProc = main_proc;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = main_class;
    RegisterClassA(&wc);
    wc.lpfnWndProc = panel_proc;
    wc.style = CS_OWNDC;   // one DC kept for presenting, not fetched each update
    wc.hCursor = nullptr;  // WM_SETCURSOR decides
    wc.hbrBackground = nullptr;
    wc.lpszClassName = panel_class;
    RegisterClassA(&wc);

    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const Panel& p = live_.panel();
    RECT r{0, 0, p.width() + side_width, p.height() + log_height};
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    AdjustWindowRect(&r, style, FALSE);
    const std::string title = "panelhost view - " + file_name_of(p.file().path);
    main_ = CreateWindowExA(0, main_class, title.c_str(), style, 0, 0, r.right - r.left, r.bottom - r.top, nullptr,
                            nullptr, instance_, nullptr);
    if (!main_) return false;
    panel_ = CreateWindowExA(0, panel_class, "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0, 10, 10, main_,
                             nullptr, instance_, nullptr);
    status_ = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, main_, nullptr, instance_,
                              nullptr);
    log_ = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "",
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL, 0, 0, 10, 10, main_,
                           nullptr, instance_, nullptr);
    expect_ = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "",
                              WS_CHILD | (live_.has_scenario() ? WS_VISIBLE : 0) | WS_VSCROLL | LBS_NOINTEGRALHEIGHT |
                                  LBS_NOSEL,
                              0, 0, 10, 10, main_, nullptr, instance_, nullptr);
    for (HWND c : {status_, log_, expect_}) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    make_side_pane();
    set_zoom(0);
    // The client area: the panel whole, the side pane, the log and the status bar.
    SendMessageA(status_, WM_SIZE, 0, 0);
    RECT s;
    GetWindowRect(status_, &s);
    RECT want{0, 0, p.width() + side_width, p.height() + log_height + (s.bottom - s.top)};
    AdjustWindowRect(&want, style, FALSE);
    SetWindowPos(main_, nullptr, 0, 0, want.right - want.left, want.bottom - want.top, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(main_, SW_SHOW);
    layout();
    UpdateWindow(main_);
    return true;
}

void ViewWindow::make_side_pane()
{
    auto child = [&](const char* cls, const std::string& text, DWORD style, DWORD ex = 0) {
        HWND c = CreateWindowExA(ex, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, main_, nullptr,
                                 instance_, nullptr);
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        return c;
    };
    for (const PanelToken& t : live_.tokens()) {
        TokenRow row;
        row.token = t;
        const std::string label = t.name + (t.unit.empty() ? "" : ", " + t.unit);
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
        f.box = child("BUTTON", name ? std::string("failure ") + name->name + " (" + hex(key) + ")" : "failure " + hex(key),
                      BS_AUTOCHECKBOX);
        failures_.push_back(f);
    }
    keys_ = child("STATIC", "Space pause, S step, R restart, A areas, Z zoom, Q quit", SS_LEFTNOWORDWRAP);
    refresh_side(true);
}

void ViewWindow::layout()
{
    RECT c;
    GetClientRect(main_, &c);
    SendMessageA(status_, WM_SIZE, 0, 0);
    RECT s;
    GetWindowRect(status_, &s);
    const int status_h = s.bottom - s.top;
    const int w = c.right, h = c.bottom - status_h;
    const int panel_w = std::max(50, w - side_width), panel_h = std::max(50, h - log_height);
    MoveWindow(panel_, 0, 0, panel_w, panel_h, TRUE);
    const int log_w = live_.has_scenario() ? panel_w * 3 / 5 : w;
    MoveWindow(log_, 0, panel_h, log_w, h - panel_h, TRUE);
    MoveWindow(expect_, log_w, panel_h, w - log_w, h - panel_h, TRUE);
    int parts[] = {w * 3 / 5, -1};
    SendMessageA(status_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    const int x = panel_w + 6;
    int y = 6;
    for (TokenRow& r : rows_) {
        MoveWindow(r.label, x, y, 150, row_height - 4, TRUE);
        MoveWindow(r.slider, x + 152, y, 110, row_height - 4, TRUE);
        MoveWindow(r.edit, x + 266, y, side_width - 276, row_height - 4, TRUE);
        y += row_height;
    }
    for (FailureRow& f : failures_) {
        MoveWindow(f.box, x, y, side_width - 12, row_height - 4, TRUE);
        y += row_height;
    }
    MoveWindow(keys_, x, y + 4, side_width - 12, row_height - 4, TRUE);
    clamp_scroll();
}

void ViewWindow::set_zoom(int index)
{
    zoom_index_ = index;
    zoom_ = zooms[index];
    make_surface();
    clamp_scroll();
    InvalidateRect(panel_, nullptr, FALSE);
    hover_ = {};  // the panel pixel under the mouse is another now
}

// The surface holds the panel at the zoom; it is drawn from the painter's
// whole picture now, and then box by box.
void ViewWindow::make_surface()
{
    if (surface_dc_) {
        SelectObject(surface_dc_, surface_old_);
        DeleteObject(surface_);
        DeleteDC(surface_dc_);
    }
    const Panel& p = live_.panel();
    surface_w_ = static_cast<int>(std::ceil(p.width() * zoom_));
    surface_h_ = static_cast<int>(std::ceil(p.height() * zoom_));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = surface_w_;
    bi.bmiHeader.biHeight = -surface_h_;  // top-down, as a canvas
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    surface_ = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    surface_dc_ = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    surface_old_ = SelectObject(surface_dc_, surface_);
    bits_ = static_cast<uint32_t*>(bits);
    column_source_.resize(surface_w_);
    for (int x = 0; x < surface_w_; ++x) {
        column_source_[x] = std::min(p.width() - 1, static_cast<int>(std::floor((x + 0.5) / zoom_)));
    }
    smooth_ = zoom_ != std::floor(zoom_);
    auto taps = [&](int n, int limit) {
        std::vector<Tap> t(n);
        for (int i = 0; i < n; ++i) {
            const double u = std::clamp((i + 0.5) / zoom_ - 0.5, 0.0, double(limit - 1));
            const int a = static_cast<int>(u);
            t[i] = {a, std::min(a + 1, limit - 1), static_cast<uint32_t>(std::lround((u - a) * 256))};
        }
        return t;
    };
    column_taps_ = taps(surface_w_, p.width());
    row_taps_ = taps(surface_h_, p.height());
    greyed_.assign(p.gauges().size(), false);
    std::vector<Box> changed;
    if (const Canvas* picture = live_.paint(changed)) {
        RECT r;
        scale_into_surface(*picture, {0, 0, picture->width, picture->height}, r);
    }
}

// Copies a panel box into the surface at the zoom (nearest pixel: the
// surface pixel shows the panel pixel its centre falls in); `out` gets the
// surface pixels written.
void ViewWindow::scale_into_surface(const Canvas& picture, const Box& changed, RECT& out)
{
    // Mixed pixels reach one panel pixel past the box.
    const Box box = smooth_ ? Box{std::max(0, changed.x0 - 1), std::max(0, changed.y0 - 1),
                                  std::min(picture.width, changed.x1 + 1), std::min(picture.height, changed.y1 + 1)}
                            : changed;
    auto first = [&](int v) { return std::clamp(static_cast<int>(std::ceil(v * zoom_ - 0.5)), 0, surface_w_); };
    auto first_y = [&](int v) { return std::clamp(static_cast<int>(std::ceil(v * zoom_ - 0.5)), 0, surface_h_); };
    out = {first(box.x0), first_y(box.y0), first(box.x1), first_y(box.y1)};
    if (box.x1 >= picture.width) out.right = surface_w_;
    if (box.y1 >= picture.height) out.bottom = surface_h_;
    for (int y = out.top; y < out.bottom; ++y) {
        uint32_t* dst = bits_ + static_cast<size_t>(y) * surface_w_;
        if (smooth_) {
            const Tap& r = row_taps_[y];
            const uint32_t* top = &picture.pixels[static_cast<size_t>(r.first) * picture.width];
            const uint32_t* bottom = &picture.pixels[static_cast<size_t>(r.second) * picture.width];
            for (int x = out.left; x < out.right; ++x) {
                const Tap& c = column_taps_[x];
                // Two channels at a time: red and blue, then green.
                auto mix = [](uint32_t p, uint32_t q, uint32_t w) {
                    const uint32_t rb = ((p & 0xFF00FF) * (256 - w) + (q & 0xFF00FF) * w) >> 8;
                    const uint32_t g = ((p & 0xFF00) * (256 - w) + (q & 0xFF00) * w) >> 8;
                    return (rb & 0xFF00FF) | (g & 0xFF00);
                };
                dst[x] = 0xFF000000u | mix(mix(top[c.first], top[c.second], c.weight),
                                           mix(bottom[c.first], bottom[c.second], c.weight), r.weight);
            }
            continue;
        }
        const int sy = std::min(picture.height - 1, static_cast<int>(std::floor((y + 0.5) / zoom_)));
        const uint32_t* src = &picture.pixels[static_cast<size_t>(sy) * picture.width];
        if (zoom_ == 1.0) {
            std::copy(src + out.left, src + out.right, dst + out.left);
        } else {
            for (int x = out.left; x < out.right; ++x) dst[x] = src[column_source_[x]];
        }
    }
}

// A faulted gauge: its last picture, greyed and dimmed.
void ViewWindow::grey_into_surface(const Box& box, RECT& out)
{
    auto at = [&](int v, int limit) { return std::clamp(static_cast<int>(std::ceil(v * zoom_ - 0.5)), 0, limit); };
    out = {at(box.x0, surface_w_), at(box.y0, surface_h_), at(box.x1, surface_w_), at(box.y1, surface_h_)};
    for (int y = out.top; y < out.bottom; ++y) {
        uint32_t* row = bits_ + static_cast<size_t>(y) * surface_w_;
        for (int x = out.left; x < out.right; ++x) {
            const uint32_t p = row[x];
            const uint32_t l = (((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 150 + (p & 0xFF) * 29) >> 8;
            const uint32_t g = 64 + l / 3;
            row[x] = 0xFF000000u | (g << 16) | (g << 8) | g;
        }
    }
}

// Copies surface rectangles to the window, nothing else.
void ViewWindow::present(const std::vector<RECT>& rects)
{
    if (rects.empty()) return;
    if (!panel_dc_) panel_dc_ = GetDC(panel_);
    for (const RECT& r : rects) {
        BitBlt(panel_dc_, r.left - scroll_x_, r.top - scroll_y_, r.right - r.left, r.bottom - r.top, surface_dc_, r.left,
               r.top, SRCCOPY);
        if (overlay_) draw_overlay(panel_dc_, &r);
    }
    GdiFlush();
}

void ViewWindow::draw_overlay(HDC dc, const RECT* only)
{
    HPEN live_pen = CreatePen(PS_SOLID, 1, RGB(255, 220, 0));
    HPEN other_pen = CreatePen(PS_DOT, 1, RGB(0, 220, 255));
    HGDIOBJ old_pen = SelectObject(dc, live_pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (const PanelArea& a : live_.areas()) {
        RECT r{static_cast<LONG>(std::lround(a.box.x0 * zoom_)), static_cast<LONG>(std::lround(a.box.y0 * zoom_)),
               static_cast<LONG>(std::lround(a.box.x1 * zoom_)), static_cast<LONG>(std::lround(a.box.y1 * zoom_))};
        RECT meet;
        if (only && !IntersectRect(&meet, &r, only)) continue;
        SelectObject(dc, a.clickable ? live_pen : other_pen);
        Rectangle(dc, r.left - scroll_x_, r.top - scroll_y_, r.right - scroll_x_, r.bottom - scroll_y_);
    }
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(live_pen);
    DeleteObject(other_pen);
}

void ViewWindow::update_and_show(int updates)
{
    for (int i = 0; i < updates; ++i) {
        if (options_.bench) bench_drive();
        live_.update();
    }
    show_changes();
    if (live_.has_feed() && live_.feed_status() != feed_shown_) {
        // Live or stopped is news at once, in the status line and on stdout;
        // the packet count follows with the once-a-second refresh.
        feed_shown_ = live_.feed_status();
        out_ << live_.feed_state() << "\n";
        out_.flush();
        refresh_status(false);
    }
}

void ViewWindow::show_changes()
{
    const Canvas* picture = live_.paint(changed_);
    std::vector<RECT> rects;
    if (picture) {
        for (const Box& b : changed_) {
            RECT r;
            scale_into_surface(*picture, b, r);
            rects.push_back(r);
            if (options_.bench) bench_pixels_ += b.area();
        }
    }
    const auto& gauges = live_.panel().gauges();
    for (size_t i = 0; i < gauges.size(); ++i) {
        const bool faulted = !gauges[i].fault.empty();
        if (faulted && !greyed_[i]) {
            const PanelGauge& g = gauges[i];
            RECT r;
            grey_into_surface({g.x, g.y, g.x + g.width, g.y + g.height}, r);
            rects.push_back(r);
            if (std::find(faults_printed_.begin(), faults_printed_.end(), g.fault) == faults_printed_.end()) {
                err_ << g.fault << std::endl;
                faults_printed_.push_back(g.fault);
            }
        }
        greyed_[i] = faulted;
    }
    present(rects);
    if (click_posted_ >= 0 && click_gauge_ >= 0) {
        const PanelGauge& g = gauges[click_gauge_];
        for (const Box& b : changed_) {
            if (b.x0 < g.x + g.width && g.x < b.x1 && b.y0 < g.y + g.height && g.y < b.y1) {
                (live_.updates() == click_update_ ? latencies_ : later_).push_back(seconds_now() - click_posted_);
                click_posted_ = -1;
                break;
            }
        }
    }
}

void ViewWindow::refresh_side(bool force)
{
    HWND focus = GetFocus();
    HWND capture = GetCapture();
    for (TokenRow& r : rows_) {
        const double v = live_.token(r.token.token);
        if (!force && (v == r.shown || (std::isnan(v) && std::isnan(r.shown)))) continue;
        r.shown = v;
        // Under Wine every message to a control is a trip through its
        // window procedure and often a repaint: only what looks different.
        std::string text = number_text(v);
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

void ViewWindow::refresh_status(bool force)
{
    std::string left = hover_.text;
    std::string right = std::string(paused_ ? "paused" : "running") + printed(", %g updates/s, update %llu", live_.rate(),
                                                                                 static_cast<unsigned long long>(live_.updates()));
    if (zoom_ != 1.0) right += printed(", zoom %gx", zoom_);
    if (live_.has_scenario()) right += "; " + live_.scenario_state();
    if (live_.has_feed()) right += "; " + live_.feed_state();
    // A fault or a failed reload takes the hover's place until it is over.
    std::string problem = live_.status();
    for (const auto& [gauge, line] : live_.faults()) problem = line;
    if (!problem.empty() && hover_.gauge < 0) left = problem;
    const std::string* texts[] = {&left, &right};
    for (int i = 0; i < 2; ++i) {
        if (force || *texts[i] != status_text_[i]) {
            status_text_[i] = *texts[i];
            SendMessageA(status_, SB_SETTEXTA, i, reinterpret_cast<LPARAM>(status_text_[i].c_str()));
        }
    }
}

void ViewWindow::refresh_log()
{
    const auto& log = live_.log();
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
    if (expectations_shown_ > ex.size()) {
        SendMessageA(expect_, LB_RESETCONTENT, 0, 0);
        expectations_shown_ = 0;
    }
    for (; expectations_shown_ < ex.size(); ++expectations_shown_) {
        SendMessageA(expect_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ex[expectations_shown_].c_str()));
        SendMessageA(expect_, LB_SETTOPINDEX, expectations_shown_, 0);
    }
}

void ViewWindow::restart()
{
    try {
        live_.restart();
    } catch (const HostError& e) {
        err_ << e.what() << std::endl;
        return;
    }
    faults_printed_.clear();
    scenario_reported_ = false;
    feed_shown_ = FeedStatus::waiting;
    // The first update at once, paused or not: until a gauge has drawn
    // there is nothing to show.
    update_and_show(1);
    make_surface();
    InvalidateRect(panel_, nullptr, FALSE);
    next_update_ = seconds_now() + 1.0 / live_.rate();
    refresh_side(true);
    refresh_log();
}

bool ViewWindow::shortcut(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN) return false;
    char cls[16] = "";
    GetClassNameA(msg.hwnd, cls, sizeof cls);
    if (lstrcmpiA(cls, "EDIT") == 0) {
        // Enter puts the value in; Escape leaves the field as it was.
        if (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE) return false;
        for (TokenRow& r : rows_) {
            if (r.edit != msg.hwnd) continue;
            char text[64] = "";
            GetWindowTextA(r.edit, text, sizeof text);
            double v = 0;
            if (msg.wParam == VK_RETURN && parse_value(text, v)) {
                live_.set_token(r.token.token, v);
            }
            r.shown = std::nan("");  // the user had the control: set it again
            r.text.clear();
            r.position = -1;
            SetFocus(main_);
            refresh_side(false);
        }
        return true;
    }
    switch (msg.wParam) {
    case VK_SPACE:
        paused_ = !paused_;
        next_update_ = seconds_now();
        break;
    case 'S':
        if (paused_) update_and_show(1);
        else paused_ = true;
        break;
    case 'R':
        restart();
        break;
    case 'A':
        overlay_ = !overlay_;
        InvalidateRect(panel_, nullptr, FALSE);
        break;
    case 'Z':
        set_zoom((zoom_index_ + 1) % 3);
        break;
    case 'Q':
        DestroyWindow(main_);
        return true;
    case VK_ADD:
    case VK_OEM_PLUS:
        set_zoom(std::min(2, zoom_index_ + 1));
        break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        set_zoom(std::max(0, zoom_index_ - 1));
        break;
    default:
        return false;
    }
    refresh_status(false);
    return true;
}

bool ViewWindow::to_panel(int cx, int cy, int& px, int& py) const
{
    px = static_cast<int>(std::floor((cx + scroll_x_ + 0.5) / zoom_));
    py = static_cast<int>(std::floor((cy + scroll_y_ + 0.5) / zoom_));
    const Panel& p = live_.panel();
    return px >= 0 && py >= 0 && px < p.width() && py < p.height();
}

// A click goes in at once and the update that shows it runs now, not at
// the next tick: the clock starts its interval again from here.
void ViewWindow::click_at(int cx, int cy)
{
    int px, py;
    if (!to_panel(cx, cy, px, py)) return;
    live_.click(px, py);
    click_update_ = live_.updates() + 1;
    if (!paused_) {
        update_and_show(1);
        next_update_ = seconds_now() + 1.0 / live_.rate();
    }
    refresh_log();
}

void ViewWindow::clamp_scroll()
{
    RECT c, whole;
    GetClientRect(panel_, &c);
    GetWindowRect(panel_, &whole);
    // Without the scroll bars the panel may fit whole: then there are none.
    if (whole.right - whole.left >= surface_w_ && whole.bottom - whole.top >= surface_h_) {
        c = {0, 0, whole.right - whole.left, whole.bottom - whole.top};
    }
    scroll_x_ = std::clamp(scroll_x_, 0, std::max(0, surface_w_ - int(c.right)));
    scroll_y_ = std::clamp(scroll_y_, 0, std::max(0, surface_h_ - int(c.bottom)));
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, surface_w_ - 1, UINT(c.right), scroll_x_, 0};
    SetScrollInfo(panel_, SB_HORZ, &si, TRUE);
    si.nMax = surface_h_ - 1, si.nPage = UINT(c.bottom), si.nPos = scroll_y_;
    SetScrollInfo(panel_, SB_VERT, &si, TRUE);
}

void ViewWindow::scroll(int bar, int code)
{
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(panel_, bar, &si);
    int pos = si.nPos;
    switch (code) {
    case SB_LINELEFT: pos -= 20; break;
    case SB_LINERIGHT: pos += 20; break;
    case SB_PAGELEFT: pos -= int(si.nPage); break;
    case SB_PAGERIGHT: pos += int(si.nPage); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    default: break;
    }
    (bar == SB_HORZ ? scroll_x_ : scroll_y_) = pos;
    clamp_scroll();
    hover_ = {};
    InvalidateRect(panel_, nullptr, FALSE);
}

LRESULT ViewWindow::panel_message(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT c;
        GetClientRect(h, &c);
        BitBlt(dc, 0, 0, std::min<int>(c.right, surface_w_ - scroll_x_), std::min<int>(c.bottom, surface_h_ - scroll_y_),
               surface_dc_, scroll_x_, scroll_y_, SRCCOPY);
        HBRUSH dark = CreateSolidBrush(RGB(24, 24, 24));
        RECT right{surface_w_ - scroll_x_, 0, c.right, c.bottom}, below{0, surface_h_ - scroll_y_, c.right, c.bottom};
        FillRect(dc, &right, dark);
        FillRect(dc, &below, dark);
        DeleteObject(dark);
        if (overlay_) draw_overlay(dc, nullptr);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_SIZE:
        clamp_scroll();
        return 0;
    case WM_HSCROLL:
        scroll(SB_HORZ, LOWORD(w));
        return 0;
    case WM_VSCROLL:
        scroll(SB_VERT, LOWORD(w));
        return 0;
    case WM_MOUSEMOVE: {
        int px, py;
        LivePanel::Hover hv;
        if (to_panel(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)), px, py)) hv = live_.hover(px, py);
        if (hv.text != hover_.text || hv.cursor != hover_.cursor) {
            hover_ = hv;
            refresh_status(false);
        }
        return 0;
    }
    case WM_SETCURSOR:
        if (LOWORD(l) == HTCLIENT) {
            SetCursor(LoadCursor(nullptr, hover_.cursor == cursor_hand ? IDC_HAND : IDC_ARROW));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        SetFocus(main_);
        click_at(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
        return 0;
    default:
        break;
    }
    return DefWindowProcA(h, m, w, l);
}

LRESULT ViewWindow::main_message(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_SIZE:
        if (panel_) layout();
        return 0;
    case WM_HSCROLL:
        for (TokenRow& r : rows_) {
            if (reinterpret_cast<HWND>(l) != r.slider) continue;
            const double f = double(SendMessageA(r.slider, TBM_GETPOS, 0, 0)) / slider_steps;
            live_.set_token(r.token.token, r.token.low + f * (r.token.high - r.token.low));
            r.shown = std::nan("");  // the user had the control: set it again
            r.text.clear();
            r.position = -1;
            refresh_side(false);
        }
        return 0;
    case WM_COMMAND:
        if (HIWORD(w) == BN_CLICKED) {
            for (FailureRow& f : failures_) {
                if (reinterpret_cast<HWND>(l) != f.box) continue;
                live_.set_failure(f.key, SendMessageA(f.box, BM_GETCHECK, 0, 0) == BST_CHECKED);
                SetFocus(main_);
            }
            refresh_log();
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(h);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(h, m, w, l);
}

void ViewWindow::print_places()
{
    POINT o{0, 0};
    ClientToScreen(panel_, &o);
    out_ << "panel at " << o.x << "," << o.y << " zoom " << zoom_ << "\n";
    for (const TokenRow& r : rows_) {
        RECT e;
        GetWindowRect(r.edit, &e);
        out_ << "field " << hex(r.token.token) << " at " << (e.left + e.right) / 2 << "," << (e.top + e.bottom) / 2
             << "\n";
    }
    out_.flush();
}

// Every needle's token swept over its range, each at its own phase; the
// lamps are left to the clicks, the readouts to what the needles' tokens
// give them.
void ViewWindow::bench_drive()
{
    const double t = live_.updates() / live_.rate();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const PanelToken& k = rows_[i].token;
        if (!k.needle) continue;
        const double f = 0.5 + 0.5 * std::sin(t * 1.3 + double(i));
        live_.set_token(k.token, k.low + f * (k.high - k.low));
    }
}

void ViewWindow::bench_report()
{
    const double wall = bench_wall_;
    const double cpu = bench_cpu_used_;
    const Panel& p = live_.panel();
    out_ << "bench-view " << p.file().path << ": " << p.width() << " x " << p.height() << " pixels, " << p.gauges().size()
         << " gauges, every needle's token swept\n";
    const uint64_t updates = bench_updates_;
    out_ << printed("%.1f s, %llu updates (%.2f per second, asked %g)\n", wall,
                    static_cast<unsigned long long>(updates), updates / wall, live_.rate());
    out_ << printed("%.0f panel pixels presented per update on average\n",
                    updates ? bench_pixels_ / double(updates) : 0.0);
    out_ << printed("CPU %.2f s of this process: %.2f %% of one core (goal: under 2 %%)\n", cpu, 100.0 * cpu / wall);
    if (!latencies_.empty()) {
        std::sort(latencies_.begin(), latencies_.end());
        out_ << printed("click to changed pixels presented, %zu clicks shown by the update the click runs: min %.2f ms, "
                        "median %.2f ms, max %.2f ms (update interval %.1f ms)\n",
                        latencies_.size(), latencies_.front() * 1e3, latencies_[latencies_.size() / 2] * 1e3,
                        latencies_.back() * 1e3, 1e3 / live_.rate());
    } else {
        out_ << "click to changed pixels: no click on an area that sends an event changed the screen\n";
    }
    if (!later_.empty()) {
        std::sort(later_.begin(), later_.end());
        out_ << printed("%zu clicks shown one or more updates later, as their gauge draws them: max %.2f ms\n",
                        later_.size(), later_.back() * 1e3);
    }
    out_ << unchanged_clicks_ << " clicks changed nothing on screen within a second (an answer that was already so)\n";
    out_.flush();
}

int ViewWindow::run()
{
    if (!create()) {
        err_ << "panelhost: view: cannot open a window (is there a display?)\n";
        return 1;
    }
    if (options_.print_places) print_places();
    timeBeginPeriod(1);
    const double interval = 1.0 / live_.rate();
    double now = seconds_now();
    next_update_ = now;
    next_poll_ = now + poll_seconds;
    next_refresh_ = now;
    if (options_.bench) {
        bench_start_ = now + 2.0;  // after the first pictures and fonts
        // Clicks go round the areas that send an event; one whose answer
        // changes nothing on screen within a second is counted apart.
        for (const PanelArea& a : live_.areas()) {
            const MouseRect* r = live_.panel().gauges()[a.gauge].gauge->mouse().records[a.area];
            if (a.clickable && r->event_id) {
                bench_clicks_.push_back({static_cast<LONG>((a.box.x0 + a.box.x1) / 2 * zoom_),
                                         static_cast<LONG>((a.box.y0 + a.box.y1) / 2 * zoom_)});
                bench_click_gauges_.push_back(a.gauge);
            }
        }
        next_bench_click_ = bench_start_ + 0.5;
    }
    bool started = !options_.bench;
    MSG msg;
    // After a wait that ran out there is nothing to fetch: under Wine each
    // look at the queue is a round trip to the server.
    bool input = true;
    for (;;) {
        while (input && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                timeEndPeriod(1);
                if (options_.bench) bench_report();
                return static_cast<int>(msg.wParam);
            }
            if (shortcut(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        now = seconds_now();
        if (!paused_ && now >= next_update_) {
            int due = static_cast<int>((now - next_update_) / interval) + 1;
            if (due > max_catch_up) {
                due = 1;
                next_update_ = now;
            }
            update_and_show(due);
            next_update_ += due * interval;
        }
        if (now >= next_poll_) {
            next_poll_ = now + poll_seconds;
            const uint64_t before = live_.log_serial();
            if (live_.reload_changed_modules()) {
                // Reloads are news on the command line too.
                const auto& log = live_.log();
                const uint64_t first = live_.log_serial() - log.size();
                for (uint64_t k = std::max(before, first); k < live_.log_serial(); ++k) out_ << log[k - first] << "\n";
                out_.flush();
                greyed_.assign(live_.panel().gauges().size(), false);
                show_changes();
                refresh_log();
                refresh_status(true);
            }
        }
        if (live_.scenario_done() && !scenario_reported_) {
            // The panel goes on with the values the scenario left.
            scenario_reported_ = true;
            out_ << live_.scenario_state() << "\n";
            out_.flush();
        }
        if (now >= next_refresh_) {
            next_refresh_ = now + refresh_seconds;
            refresh_side(false);
            refresh_status(false);
            refresh_log();
        }
        if (options_.bench) {
            if (!started && now >= bench_start_) {
                started = true;
                bench_start_ = now;
                bench_cpu_ = cpu_seconds();
                bench_updates_ = live_.updates();
                bench_pixels_ = 0;
                latencies_.clear();
            }
            if (started && !bench_clicks_.empty() && now >= next_bench_click_) {
                if (click_posted_ >= 0) ++unchanged_clicks_;
                next_bench_click_ = now + 1.0;
                const size_t k = bench_click_next_++ % bench_clicks_.size();
                click_gauge_ = bench_click_gauges_[k];
                click_posted_ = seconds_now();
                PostMessageA(panel_, WM_LBUTTONDOWN, MK_LBUTTON,
                             MAKELPARAM(bench_clicks_[k].x - scroll_x_, bench_clicks_[k].y - scroll_y_));
            }
            if (started && !bench_done_ && now - bench_start_ >= options_.bench_seconds) {
                bench_done_ = true;
                bench_wall_ = now - bench_start_;
                bench_cpu_used_ = cpu_seconds() - bench_cpu_;
                bench_updates_ = live_.updates() - bench_updates_;
                DestroyWindow(main_);
                continue;
            }
        }
        const double until = std::min({paused_ ? now + 1.0 : next_update_, next_poll_, next_refresh_,
                                       options_.bench ? next_bench_click_ : now + 1.0});
        // Rounded up: waking a little late costs nothing, spinning through
        // the last part of a millisecond costs a core.
        input = true;
        if (until > now) {
            const DWORD wait = static_cast<DWORD>(std::ceil((until - now) * 1000.0));
            input = MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_TIMEOUT;
        }
    }
}

}  // namespace

int run_view(LivePanel& live, const ViewOptions& options, std::ostream& out, std::ostream& err)
{
    ViewWindow window(live, options, out, err);
    self = &window;
    const int status = window.run();
    self = nullptr;
    return status;
}
