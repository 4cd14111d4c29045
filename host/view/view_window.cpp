#include "view/view_window.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/printed.h"
#include "framework/gauge_records.h"
#include "runtime/guard.h"
#include "view/log_pane.h"
#include "view/panel_pane.h"
#include "view/side_pane.h"
#include "view/status_line.h"
#include "view/view_bench.h"
#include "view/workbench.h"

namespace {

constexpr double min_zoom = 0.5, max_zoom = 4.0, zoom_step = 0.25;
constexpr int log_height = 150;
constexpr double poll_seconds = 0.25;  // module files, about four times a second
constexpr UINT refresh_ms = 1000;       // side pane values and the status line
constexpr int max_catch_up = 3;          // updates run at once after a stall; more are dropped
constexpr double hang_seconds = 2.0;     // a module call this long is broken off: its gauge greyed

const char main_class[] = "PanelhostView";
const char panel_class[] = "PanelhostViewPanel";
const char keys_help[] = "Space pause, S step, R restart, A areas, Z zoom, M arrange, T record, Q quit";

constexpr UINT_PTR refresh_timer = 1;
// Posted by the update thread: what only the window's own thread may do.
constexpr UINT panes_message = WM_APP + 1;     // the log and status line to refresh
constexpr UINT reloaded_message = WM_APP + 2;  // modules reloaded: the side pane anew

class ViewWindow {
public:
    ViewWindow(LivePanel& live, const ViewOptions& options, std::ostream& out, std::ostream& err)
        : live_(live), options_(options), out_(out), err_(err)
    {
    }
    int run();

    LRESULT main_message(HWND h, UINT m, WPARAM w, LPARAM l);
    LRESULT panel_message(HWND h, UINT m, WPARAM w, LPARAM l);
    void tick_loop();

private:
    // A key of the window: what it does, looked up in one table.
    struct Key {
        WPARAM code;
        void (ViewWindow::*action)();
    };
    static const Key keys[];

    bool create();
    void layout();
    void fit_to_screen();
    void set_zoom(double zoom);
    using Handler = bool (ViewWindow::*)(HWND, UINT, WPARAM, LPARAM, LRESULT&);
    LRESULT locked(Handler handled, HWND h, UINT m, WPARAM w, LPARAM l);
    bool main_handled(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& result);
    bool panel_handled(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& result);
    bool on_window_thread() const { return GetCurrentThreadId() == window_thread_; }
    void update_and_show(int updates);
    void show_changes();
    void panes_changed();
    void refresh_status(bool force);
    void take_news();
    void poll_modules();
    void refresh();
    bool shortcut(const MSG& msg);
    void click_at(int cx, int cy);
    void print_places();
    void print_view();

    void toggle_pause();
    void step();
    void restart();
    void toggle_overlay();
    void zoom_cycle();
    void zoom_in();
    void zoom_out();
    void quit();
    void toggle_arrange();
    void save_places();
    void undo_place();
    void nudge_left() { nudge(-1, 0); }
    void nudge_right() { nudge(1, 0); }
    void nudge_up() { nudge(0, -1); }
    void nudge_down() { nudge(0, 1); }
    void nudge(int dx, int dy);
    void arranged();
    void toggle_record();
    void expect_here();
    void snapshot_here();

    LivePanel& live_;
    ViewOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    HINSTANCE instance_ = GetModuleHandleA(nullptr);
    HWND main_ = nullptr;
    HFONT font_ = nullptr;
    std::unique_ptr<PanelPane> panel_;
    std::unique_ptr<SidePane> side_;
    std::unique_ptr<LogPane> log_;
    std::unique_ptr<StatusLine> status_;
    std::unique_ptr<ViewBench> bench_;
    Workbench bench_tools_{live_};
    std::vector<Box> changed_;
    int mouse_x_ = -1, mouse_y_ = -1;  // the panel pixel last under the mouse

    // One lock for the live panel, the painter and the panes' state, taken
    // by the update thread for each round and by the window's thread for
    // each message it handles; recursive, as a handler's own messages come
    // back in.
    std::recursive_mutex lock_;
    DWORD window_thread_ = GetCurrentThreadId();
    HANDLE wake_ = nullptr;         // the update thread, out of a pause or to stop
    bool stopping_ = false;         // the window is gone: no more updates
    bool panes_posted_ = false;     // a panes_message is on its way
    bool closing_ = false;          // the benchmark asked the window to close
    bool paused_ = false;
    double next_update_ = 0.0;
    double next_poll_ = 0.0;
    uint64_t log_printed_ = 0;  // log lines that went to stdout too (reloads)
    LivePanel::Hover hover_;
    std::vector<std::string> faults_printed_;  // the lines of faults still current
    bool faulted_ = false;                     // a gauge faulted at some time: exit status 1
    bool scenario_reported_ = false;
    FeedStatus feed_shown_ = FeedStatus::waiting;
};

const ViewWindow::Key ViewWindow::keys[] = {
    {VK_SPACE, &ViewWindow::toggle_pause}, {'S', &ViewWindow::step},         {'R', &ViewWindow::restart},
    {'A', &ViewWindow::toggle_overlay},    {'Z', &ViewWindow::zoom_cycle},   {VK_ADD, &ViewWindow::zoom_in},
    {VK_OEM_PLUS, &ViewWindow::zoom_in},   {VK_SUBTRACT, &ViewWindow::zoom_out}, {VK_OEM_MINUS, &ViewWindow::zoom_out},
    {'Q', &ViewWindow::quit},              {'M', &ViewWindow::toggle_arrange}, {'W', &ViewWindow::save_places},
    {'U', &ViewWindow::undo_place},        {VK_LEFT, &ViewWindow::nudge_left}, {VK_RIGHT, &ViewWindow::nudge_right},
    {VK_UP, &ViewWindow::nudge_up},        {VK_DOWN, &ViewWindow::nudge_down}, {'T', &ViewWindow::toggle_record},
    {'X', &ViewWindow::expect_here},       {'P', &ViewWindow::snapshot_here},
};

// The one window that gets messages. While it is null, both procedures hand on to Windows' default
// handling.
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
    const std::string title = "panelhost view - " + file_name_of(live_.panel().file().path);
    main_ = CreateWindowExA(0, main_class, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 200, 200,
                            nullptr, nullptr, instance_, nullptr);
    if (!main_) return false;
    HWND pane = CreateWindowExA(0, panel_class, "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0, 10, 10,
                                main_, nullptr, instance_, nullptr);
    if (!pane) return false;
    panel_ = std::make_unique<PanelPane>(live_, pane);
    status_ = std::make_unique<StatusLine>(main_, font_);
    log_ = std::make_unique<LogPane>(live_, main_, font_);
    side_ = std::make_unique<SidePane>(live_, main_, font_, keys_help, lock_);
    set_zoom(1.0);
    ShowWindow(main_, SW_SHOW);
    layout();
    UpdateWindow(main_);
    return true;
}

// The window as large as the panel at its zoom, the side pane, the log and
// the status bar need, within the screen's work area; the panel scrolls
// beyond that.
void ViewWindow::fit_to_screen()
{
    const DWORD style = static_cast<DWORD>(GetWindowLongA(main_, GWL_STYLE));
    RECT want{0, 0, panel_->picture_width() + side_->width(),
              panel_->picture_height() + log_height + status_->height()};
    AdjustWindowRect(&want, style, FALSE);
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int w = std::min<int>(want.right - want.left, work.right - work.left);
    const int h = std::min<int>(want.bottom - want.top, work.bottom - work.top);
    RECT now;
    GetWindowRect(main_, &now);
    const int x = std::clamp<int>(now.left, work.left, work.right - w);
    const int y = std::clamp<int>(now.top, work.top, work.bottom - h);
    SetWindowPos(main_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ViewWindow::layout()
{
    RECT c;
    GetClientRect(main_, &c);
    const int status_h = status_->height();
    const int w = c.right, h = c.bottom - status_h;
    const int panel_w = std::max(50, w - side_->width()), panel_h = std::max(50, h - log_height);
    MoveWindow(panel_->window(), 0, 0, panel_w, panel_h, TRUE);
    log_->place(0, panel_h, w, h - panel_h);
    status_->place(w);
    side_->place(panel_w, 0);
    panel_->resized();
}

void ViewWindow::set_zoom(double zoom)
{
    live_.set_zoom(std::clamp(zoom, min_zoom, max_zoom));
    hover_ = {};  // the panel pixel under the mouse is another now
    show_changes();
    fit_to_screen();
    layout();
    panel_->redraw_all();
    if (options_.print_places && IsWindowVisible(main_)) print_view();
}

void ViewWindow::zoom_cycle()
{
    set_zoom(live_.zoom() + zoom_step > max_zoom + 1e-9 ? min_zoom : live_.zoom() + zoom_step);
}

void ViewWindow::zoom_in()
{
    set_zoom(live_.zoom() + zoom_step);
}

void ViewWindow::zoom_out()
{
    set_zoom(live_.zoom() - zoom_step);
}

void ViewWindow::update_and_show(int updates)
{
    for (int i = 0; i < updates; ++i) {
        if (bench_) bench_->drive();
        live_.update();
    }
    show_changes();
    if (live_.has_feed() && live_.feed_status() != feed_shown_) {
        // Live or stopped is news at once, in the status line and on stdout;
        // the packet count follows with the once-a-second refresh.
        feed_shown_ = live_.feed_status();
        out_ << live_.feed_state() << "\n";
        out_.flush();
        panes_changed();
    }
    if (live_.scenario_done() && !scenario_reported_) {
        // The panel goes on with the values the scenario left.
        scenario_reported_ = true;
        out_ << live_.scenario_state() << "\n";
        out_.flush();
    }
}

void ViewWindow::show_changes()
{
    // The picture changes size (a zoom, a restart) only on the window's
    // thread, which shows it at once: a surface of the new size, and its
    // scroll bars, are always made there.
    const Canvas* picture = live_.paint(changed_);
    if (picture) {
        panel_->show(*picture, changed_);
        if (bench_) bench_->shown(changed_);
    }
    take_news();
}

void ViewWindow::panes_changed()
{
    if (on_window_thread()) {
        log_->refresh();
        refresh_status(false);
    } else if (!panes_posted_) {
        panes_posted_ = true;
        PostMessageA(main_, panes_message, 0, 0);
    }
}

// Faults and problems as they come: on stderr, in the log and the status line.
void ViewWindow::take_news()
{
    bool news = false;
    for (const auto& [gauge, line] : live_.faults()) {
        if (std::find(faults_printed_.begin(), faults_printed_.end(), line) != faults_printed_.end()) continue;
        err_ << line << std::endl;
        faults_printed_.push_back(line);
        faulted_ = news = true;
    }
    if (news) panes_changed();
}

void ViewWindow::refresh_status(bool force)
{
    std::string left = hover_.text;
    std::string right = std::string(paused_ ? "paused" : "running") +
                        printed(", %g updates/s, update %llu", live_.rate(),
                                static_cast<unsigned long long>(live_.updates()));
    if (live_.zoom() != 1.0) right += printed(", zoom %gx", live_.zoom());
    if (live_.has_scenario()) right += "; " + live_.scenario_state();
    if (live_.has_feed()) right += "; " + live_.feed_state();
    if (const std::string bench = bench_tools_.state(); !bench.empty()) right += "; " + bench;
    // A fault or a failed reload takes the hover's place until it is over.
    std::string problem = live_.status();
    for (const auto& [gauge, line] : live_.faults()) problem = line;
    if (!problem.empty() && hover_.gauge < 0) left = problem;
    status_->show(left, right, force);
}

void ViewWindow::toggle_pause()
{
    paused_ = !paused_;
    next_update_ = seconds_now();
    SetEvent(wake_);
}

void ViewWindow::step()
{
    if (paused_) update_and_show(1);
    else paused_ = true;
}

void ViewWindow::restart()
{
    // A recording cannot say "start again": what it has is written first.
    if (bench_tools_.recording()) toggle_record();
    try {
        live_.restart();
    } catch (const HostError& e) {
        // The last good panel goes on; what was wrong is shown at once.
        err_ << e.what() << std::endl;
        live_.report(e.what());
        log_->refresh();
        refresh_status(false);
        return;
    }
    bench_tools_.restarted();
    panel_->set_marks(bench_tools_.marks());
    faults_printed_.clear();
    scenario_reported_ = false;
    feed_shown_ = FeedStatus::waiting;
    if (side_->rebuild()) layout();
    // The first update at once, paused or not: until a gauge has drawn
    // there is nothing to show.
    update_and_show(1);
    panel_->redraw_all();
    next_update_ = seconds_now() + 1.0 / live_.rate();
    side_->refresh(true);
    log_->refresh();
}

void ViewWindow::toggle_overlay()
{
    panel_->set_overlay(!panel_->overlay());
}

void ViewWindow::quit()
{
    DestroyWindow(main_);
}

void ViewWindow::toggle_arrange()
{
    bench_tools_.toggle_arrange();
    arranged();
}

// What arranging changed, on the screen: the panel drawn afresh, the frames over it.
void ViewWindow::arranged()
{
    show_changes();
    panel_->set_marks(bench_tools_.marks());
    panel_->redraw_all();
    log_->refresh();
    refresh_status(false);
}

void ViewWindow::save_places()
{
    bench_tools_.save();
    arranged();
}

void ViewWindow::undo_place()
{
    if (bench_tools_.undo()) arranged();
}

void ViewWindow::nudge(int dx, int dy)
{
    if (bench_tools_.nudge(dx, dy)) arranged();
}

void ViewWindow::toggle_record()
{
    if (bench_tools_.recording()) {
        const std::string path = bench_tools_.stop_recording("");
        if (!path.empty()) out_ << "recording written to " << path << "\n";
        out_.flush();
        log_->refresh();
        return;
    }
    if (live_.has_scenario() || live_.has_feed()) {
        live_.report(std::string("recording needs the panel to itself: it runs ") +
                     (live_.has_feed() ? "a feed" : "a scenario"));
        log_->refresh();
        return;
    }
    // From the start, as a run of the recording starts.
    restart();
    live_.on_input = [this](const LivePanel::Input& in) { bench_tools_.input(in); };
    bench_tools_.start_recording();
    log_->refresh();
}

void ViewWindow::expect_here()
{
    if (!bench_tools_.recording()) return;
    // What is shown must be the update's that took the last input.
    if (bench_tools_.input_pending()) update_and_show(1);
    bench_tools_.expect_shown(mouse_x_, mouse_y_);
    log_->refresh();
}

void ViewWindow::snapshot_here()
{
    if (bench_tools_.input_pending()) update_and_show(1);
    show_changes();
    // Nothing new since: the picture as it is on the screen.
    std::vector<Box> changed;
    const Canvas* picture = live_.paint(changed);
    if (!picture) return;
    panel_->show(*picture, changed);
    bench_tools_.snapshot(*picture, "");
    log_->refresh();
}

bool ViewWindow::shortcut(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN) return false;
    char cls[16] = "";
    GetClassNameA(msg.hwnd, cls, sizeof cls);
    // In an edit field only Enter and Escape are the window's.
    if (lstrcmpiA(cls, "EDIT") == 0) return side_->field_key(msg);
    const bool arrow = msg.wParam == VK_LEFT || msg.wParam == VK_RIGHT || msg.wParam == VK_UP || msg.wParam == VK_DOWN;
    // The arrows nudge a gauge only while arranging.
    if (arrow && !bench_tools_.arranging()) return false;
    for (const Key& k : keys) {
        if (k.code != msg.wParam) continue;
        (this->*k.action)();
        if (k.action != &ViewWindow::quit) refresh_status(false);
        return true;
    }
    return false;
}

// A click goes in at once and the update that shows it runs now, not at
// the next tick: the clock starts its interval again from here.
void ViewWindow::click_at(int cx, int cy)
{
    int px, py;
    if (!panel_->to_panel(cx, cy, px, py)) return;
    if (options_.print_places) out_ << "click at panel " << px << "," << py << std::endl;
    live_.click(px, py);
    if (!paused_) {
        update_and_show(1);
        next_update_ = seconds_now() + 1.0 / live_.rate();
    } else {
        show_changes();
    }
    log_->refresh();
}

// A message handled under the lock; DefWindowProc, whose modal loops
// (a scroll bar dragged) would stop the updates, outside it.
LRESULT ViewWindow::locked(Handler handled, HWND h, UINT m, WPARAM w, LPARAM l)
{
    LRESULT result = 0;
    {
        std::lock_guard hold(lock_);
        if ((this->*handled)(h, m, w, l, result)) return result;
    }
    return DefWindowProcA(h, m, w, l);
}

LRESULT ViewWindow::panel_message(HWND h, UINT m, WPARAM w, LPARAM l)
{
    return locked(&ViewWindow::panel_handled, h, m, w, l);
}

bool ViewWindow::panel_handled(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& result)
{
    switch (m) {
    case WM_PAINT:
        if (!panel_) break;
        panel_->paint();
        return true;
    case WM_SIZE:
        if (panel_) panel_->resized();
        return true;
    case WM_HSCROLL:
    case WM_VSCROLL:
        panel_->scroll(m == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(w));
        hover_ = {};
        if (options_.print_places) print_view();
        return true;
    case WM_MOUSEMOVE: {
        int px, py;
        LivePanel::Hover hv;
        const bool on = panel_->to_panel(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)), px, py);
        mouse_x_ = px, mouse_y_ = py;
        if ((w & MK_LBUTTON) && bench_tools_.drag(px, py)) arranged();
        if (on) hv = live_.hover(px, py);
        if (hv.text != hover_.text || hv.cursor != hover_.cursor) {
            hover_ = hv;
            refresh_status(false);
        }
        return true;
    }
    case WM_SETCURSOR:
        if (LOWORD(l) == HTCLIENT) {
            LPCSTR shape = hover_.cursor == cursor_shape_hand ? IDC_HAND : IDC_ARROW;
            if (bench_tools_.arranging() && hover_.gauge >= 0) {
                shape = bench_tools_.on_corner(mouse_x_, mouse_y_) ? IDC_SIZENWSE : IDC_SIZEALL;
            }
            SetCursor(LoadCursor(nullptr, shape));
            result = TRUE;
            return true;
        }
        break;
    case WM_LBUTTONDOWN:
        SetFocus(main_);
        if (bench_tools_.arranging()) {
            // Arranging, a press takes the gauge under it instead of clicking it.
            int px, py;
            panel_->to_panel(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)), px, py);
            if (bench_tools_.press(px, py)) SetCapture(h);
            arranged();
            return true;
        }
        click_at(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
        return true;
    case WM_LBUTTONUP:
        if (bench_tools_.arranging()) {
            bench_tools_.release();
            ReleaseCapture();
            arranged();
        }
        return true;
    default:
        break;
    }
    return false;
}

LRESULT ViewWindow::main_message(HWND h, UINT m, WPARAM w, LPARAM l)
{
    return locked(&ViewWindow::main_handled, h, m, w, l);
}

bool ViewWindow::main_handled(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& result)
{
    switch (m) {
    case WM_SIZE:
        if (side_) layout();
        return true;
    case WM_COMMAND:
        if (!side_) return true;
        if (HIWORD(w) == BN_CLICKED && side_->button_clicked(reinterpret_cast<HWND>(l))) log_->refresh();
        return true;
    case WM_DRAWITEM:
        if (!log_ || !log_->draw_item(*reinterpret_cast<const DRAWITEMSTRUCT*>(l))) return false;
        result = TRUE;
        return true;
    case WM_TIMER:
        if (w == refresh_timer) refresh();
        return true;
    case reloaded_message:
        if (side_->rebuild()) layout();
        log_->refresh();
        refresh_status(true);
        return true;
    case panes_message:
        panes_posted_ = false;
        panes_changed();
        return true;
    case WM_CLOSE:
        DestroyWindow(h);
        return true;
    case WM_DESTROY:
        // No update draws into a window that is going.
        stopping_ = true;
        PostQuitMessage(0);
        return true;
    default:
        break;
    }
    return false;
}

void ViewWindow::print_places()
{
    print_view();
    side_->print_places(out_);
    out_.flush();
}

// "panel at 0,0 zoom 1.5 scroll 0,120 pane 1024 x 600": where the panel
// pane is on the screen, the zoom, the picture pixel at its top left and
// the pane's visible size.
void ViewWindow::print_view()
{
    POINT o{0, 0};
    ClientToScreen(panel_->window(), &o);
    RECT c;
    GetClientRect(panel_->window(), &c);
    const POINT top_left = panel_->scroll();
    out_ << "panel at " << o.x << "," << o.y << " zoom " << live_.zoom() << " scroll " << top_left.x << ","
         << top_left.y << " pane " << c.right << " x " << c.bottom << "\n";
    out_.flush();
}

// Module files rebuilt since the last look are loaded again, on the update
// thread: looking at the files costs no round trip to the wineserver.
void ViewWindow::poll_modules()
{
    if (live_.reload_changed_modules()) {
        // Reloads are news on the command line too.
        const auto& log = live_.log();
        const uint64_t first = live_.log_serial() - log.size();
        for (uint64_t k = std::max(log_printed_, first); k < live_.log_serial(); ++k) {
            out_ << log[k - first] << "\n";
        }
        out_.flush();
        // A gauge brought back may fault again: that is news again.
        std::vector<std::string> still;
        for (const auto& [gauge, line] : live_.faults()) still.push_back(line);
        std::erase_if(faults_printed_, [&](const std::string& line) {
            return std::find(still.begin(), still.end(), line) == still.end();
        });
        show_changes();
        PostMessageA(main_, reloaded_message, 0, 0);
    }
    log_printed_ = live_.log_serial();
}

void ViewWindow::refresh()
{
    side_->refresh(false);
    refresh_status(false);
    log_->refresh();
}

DWORD WINAPI tick_thread(void* window)
{
    static_cast<ViewWindow*>(window)->tick_loop();
    return 0;
}

// The updates, on a thread of their own that waits with Sleep: under Wine
// a timed wait for messages is a round trip to the wineserver and a wake-up
// through it, 30 times a second, where Sleep waits in the kernel alone.
// The window's thread sleeps until there is input; a click runs its update
// there at once.
void ViewWindow::tick_loop()
{
    for (;;) {
        double wait = 0.0;
        bool paused = false;
        bool presented = false;
        {
            std::lock_guard hold(lock_);
            if (stopping_) return;
            const double interval = 1.0 / live_.rate();
            double now = seconds_now();
            if (!paused_ && now >= next_update_) {
                int due = static_cast<int>((now - next_update_) / interval) + 1;
                if (due > max_catch_up) {
                    due = 1;
                    next_update_ = now;
                }
                update_and_show(due);
                presented = !changed_.empty();
                next_update_ += due * interval;
            }
            if (now >= next_poll_) {
                next_poll_ = now + poll_seconds;
                poll_modules();
                presented = presented || !changed_.empty();
            }
            if (bench_ && !closing_ && bench_->tick(now, [this](double px, double py) {
                    const POINT at = panel_->to_window(px, py);
                    PostMessageA(panel_->window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
                })) {
                closing_ = true;
                PostMessageA(main_, WM_CLOSE, 0, 0);
            }
            now = seconds_now();
            const double until =
                std::min({paused_ ? 1e300 : next_update_, next_poll_, bench_ ? bench_->next_time() : 1e300});
            wait = until - now;
            paused = paused_;
        }
        // Wine puts what was drawn into a window on the screen when a thread
        // looks at its messages, or at a later drawing 50 ms on: the last
        // picture before a needle rests would wait for the window's next
        // wake-up. This thread looks at its own, empty, queue.
        if (presented) MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
        if (paused) {
            // Woken at once when the pause ends.
            WaitForSingleObject(wake_, static_cast<DWORD>(std::ceil(std::max(wait, 0.0) * 1000.0)));
        } else if (wait > 0) {
            // Rounded up: waking a little late costs nothing, spinning
            // through the last part of a millisecond costs a core.
            Sleep(static_cast<DWORD>(std::ceil(wait * 1000.0)));
        }
    }
}

int ViewWindow::run()
{
    if (!create()) {
        err_ << "panelhost: view: cannot open a window (is there a display?)\n";
        return 1;
    }
    if (options_.print_places) print_places();
    if (options_.bench) bench_ = std::make_unique<ViewBench>(live_, options_.bench_seconds);
    timeBeginPeriod(1);
    next_update_ = seconds_now();
    next_poll_ = next_update_ + poll_seconds;
    log_printed_ = live_.log_serial();
    refresh();
    SetTimer(main_, refresh_timer, refresh_ms, nullptr);
    wake_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE ticker = wake_ ? CreateThread(nullptr, 0, tick_thread, this, 0, nullptr) : nullptr;
    if (!ticker) {
        err_ << "panelhost: view: cannot start the update thread\n";
        DestroyWindow(main_);
    }
    MSG msg{};
    int status = 1;
    for (;;) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) status = ticker ? static_cast<int>(msg.wParam) : 1;
        if (got <= 0) break;
        bool taken = false;
        {
            std::lock_guard hold(lock_);
            taken = shortcut(msg);
        }
        if (taken) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    if (ticker) {
        SetEvent(wake_);
        WaitForSingleObject(ticker, INFINITE);
        CloseHandle(ticker);
    }
    if (wake_) CloseHandle(wake_);
    timeEndPeriod(1);
    if (bench_) bench_->report(out_);
    // A gauge that faulted is a fault of the run; an expectation that
    // failed is one, as for run.
    const std::vector<std::string> failures = live_.scenario_failures();
    for (const std::string& line : failures) err_ << line << "\n";
    return status == 0 && (faulted_ || !failures.empty()) ? 1 : status;
}

}  // namespace

int run_view(LivePanel& live, const ViewOptions& options, std::ostream& out, std::ostream& err)
{
    // A hanging gauge goes out as a crashed one does, the others go on.
    break_hung_calls(hang_seconds);
    ViewWindow window(live, options, out, err);
    self = &window;
    const int status = window.run();
    self = nullptr;
    return status;
}
