/*
 * Keeps the zoomed picture on a display surface and copies it from there to the window, by two
 * paths: show() puts changed boxes straight on the screen through the kept dc_, and paint()
 * rebuilds the whole view when Windows asks. Boxes and the surface are in picture pixels;
 * subtracting the scroll gives window pixels, and dividing by the zoom gives panel pixels. The
 * overlay and marks are never drawn into the surface, so each path has to draw them again over
 * what it copied.
 */
#include "view/panel_pane.h"

#include <algorithm>
#include <cmath>

PanelPane::PanelPane(LivePanel& live, HWND window) : live_(live), window_(window), dc_(GetDC(window)) {}

PanelPane::~PanelPane()
{
    ReleaseDC(window_, dc_);
}

void PanelPane::show(const Canvas& picture, const std::vector<Box>& boxes)
{
    if (!surface_ || surface_->width() != picture.width || surface_->height() != picture.height) {
        surface_ = std::make_unique<DisplaySurface>(picture.width, picture.height);
        surface_->present(picture, {Box{0, 0, picture.width, picture.height}});
        // The scroll limits come from the surface's size, so they are settled again before the
        // repaint uses them.
        clamp_scroll();
        redraw_all();
        return;
    }
    if (boxes.empty()) return;
    surface_->present(picture, boxes);
    HDC from = static_cast<HDC>(surface_->dc());
    for (const Box& b : boxes) {
        // Box edges are half-open picture pixels: with x0 = 150 and a scroll of 100 the copy lands
        // at window x 50. It wipes any lines there, hence the overlay and marks drawn after it.
        BitBlt(dc_, b.x0 - scroll_x_, b.y0 - scroll_y_, b.x1 - b.x0, b.y1 - b.y0, from, b.x0, b.y0, SRCCOPY);
        if (overlay_) {
            const RECT r{b.x0, b.y0, b.x1, b.y1};
            draw_overlay(dc_, &r);
        }
    }
    if (!marks_.empty()) draw_marks(dc_);
    // GDI may batch drawing calls; flushing sends them to the screen now instead of at some later
    // call.
    GdiFlush();
}

void PanelPane::paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    RECT c;
    GetClientRect(window_, &c);
    const int w = picture_width(), h = picture_height();
    if (surface_) {
        BitBlt(dc, 0, 0, std::min<int>(c.right, w - scroll_x_), std::min<int>(c.bottom, h - scroll_y_),
               static_cast<HDC>(surface_->dc()), scroll_x_, scroll_y_, SRCCOPY);
    }
    HBRUSH dark = CreateSolidBrush(RGB(24, 24, 24));
    // redraw_all() invalidates without erasing, so the strips the picture leaves uncovered must be
    // filled here or old pixels would stay.
    RECT right{w - scroll_x_, 0, c.right, c.bottom}, below{0, h - scroll_y_, c.right, c.bottom};
    FillRect(dc, &right, dark);
    FillRect(dc, &below, dark);
    DeleteObject(dark);
    if (overlay_) draw_overlay(dc, nullptr);
    draw_marks(dc);
    EndPaint(window_, &ps);
}

void PanelPane::set_overlay(bool on)
{
    overlay_ = on;
    redraw_all();
}

// Works from the pixel's centre: at zoom 2 and no scroll, cx = 5 gives 5.5 / 2 = 2.75, so panel
// pixel 2. Flooring matters left of the panel, where truncation would turn -0.25 into pixel 0. px
// and py are written even when the result is false; zoom must not be zero.
bool panel_pixel_at(int cx, int cy, int scroll_x, int scroll_y, double zoom, int width, int height, int& px,
                    int& py)
{
    // The painter's gauge edges round the same way.
    px = static_cast<int>(std::floor((cx + scroll_x + 0.5) / zoom));
    py = static_cast<int>(std::floor((cy + scroll_y + 0.5) / zoom));
    return px >= 0 && py >= 0 && px < width && py < height;
}

bool PanelPane::to_panel(int cx, int cy, int& px, int& py) const
{
    const Panel& p = live_.panel();
    return panel_pixel_at(cx, cy, scroll_x_, scroll_y_, live_.zoom(), p.width(), p.height(), px, py);
}

// Goes the other way from to_panel(): at zoom 2, panel pixel 2 gives 2.5 * 2 = 5, which maps back
// to 2.
POINT PanelPane::to_window(double px, double py) const
{
    const double zoom = live_.zoom();
    return {static_cast<LONG>(std::floor((px + 0.5) * zoom)) - scroll_x_,
            static_cast<LONG>(std::floor((py + 0.5) * zoom)) - scroll_y_};
}

void PanelPane::clamp_scroll()
{
    const int w = picture_width(), h = picture_height();
    RECT c, whole;
    GetClientRect(window_, &c);
    GetWindowRect(window_, &whole);
    // Without the scroll bars the panel may fit whole: then there are none.
    if (whole.right - whole.left >= w && whole.bottom - whole.top >= h) {
        // The client area already excludes bars that are showing, so measuring by it alone could
        // let each bar keep the other one needed.
        c = {0, 0, whole.right - whole.left, whole.bottom - whole.top};
    }
    scroll_x_ = std::clamp(scroll_x_, 0, std::max(0, w - int(c.right)));
    scroll_y_ = std::clamp(scroll_y_, 0, std::max(0, h - int(c.bottom)));
    // The range is inclusive and the page is the visible width, so a 1000 pixel picture in an 800
    // pixel view scrolls to 200 at most, the same limit as the clamp above. A page covering the
    // whole range makes Windows hide the bar.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, w - 1, UINT(c.right), scroll_x_, 0};
    SetScrollInfo(window_, SB_HORZ, &si, TRUE);
    si.nMax = h - 1, si.nPage = UINT(c.bottom), si.nPos = scroll_y_;
    SetScrollInfo(window_, SB_VERT, &si, TRUE);
}

void PanelPane::scroll(int bar, int code)
{
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(window_, bar, &si);
    int pos = si.nPos;
    switch (code) {
    case SB_LINELEFT: pos -= 20; break;
    case SB_LINERIGHT: pos += 20; break;
    case SB_PAGELEFT: pos -= int(si.nPage); break;
    case SB_PAGERIGHT: pos += int(si.nPage); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_LEFT: pos = 0; break;
    case SB_RIGHT: pos = si.nMax; break;
    default: break;
    }
    (bar == SB_HORZ ? scroll_x_ : scroll_y_) = pos;
    // The position may have stepped past either end, as SB_RIGHT does with nMax; it is brought
    // back into range here and written to the bar.
    clamp_scroll();
    redraw_all();
}

void PanelPane::draw_overlay(HDC dc, const RECT* only)
{
    const double zoom = live_.zoom();
    HPEN live_pen = CreatePen(PS_SOLID, 1, RGB(255, 220, 0));
    HPEN other_pen = CreatePen(PS_DOT, 1, RGB(0, 220, 255));
    HGDIOBJ old_pen = SelectObject(dc, live_pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    auto at = [&](int v) { return static_cast<LONG>(std::lround(v * zoom)); };
    for (const PanelArea& a : live_.areas()) {
        RECT r{at(a.box.x0), at(a.box.y0), at(a.box.x1), at(a.box.y1)};
        RECT meet;
        // Both rectangles are in unscrolled picture pixels; the scroll is taken off only when
        // drawing.
        if (only && !IntersectRect(&meet, &r, only)) continue;
        SelectObject(dc, a.clickable ? live_pen : other_pen);
        Rectangle(dc, r.left - scroll_x_, r.top - scroll_y_, r.right - scroll_x_, r.bottom - scroll_y_);
    }
    // A pen still selected into a device context must not be deleted, and dc_ outlives this call,
    // so the old objects go back first.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(live_pen);
    DeleteObject(other_pen);
}

void PanelPane::set_marks(std::vector<PanelMark> marks)
{
    // Equal marks cost no repaint, so a caller may pass the same set again freely.
    if (marks == marks_) return;
    marks_ = std::move(marks);
    redraw_all();
}

void PanelPane::draw_marks(HDC dc)
{
    if (marks_.empty()) return;
    const double zoom = live_.zoom();
    // Gauges grey-blue, the one taken white, overlapping or past the edge
    // red, snap lines cyan.
    HPEN pens[] = {CreatePen(PS_DOT, 1, RGB(120, 160, 255)), CreatePen(PS_SOLID, 1, RGB(255, 255, 255)),
                   CreatePen(PS_SOLID, 2, RGB(255, 40, 40)), CreatePen(PS_SOLID, 1, RGB(0, 230, 230))};
    HGDIOBJ old_pen = SelectObject(dc, pens[0]);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    auto at = [&](int v) { return static_cast<LONG>(std::lround(v * zoom)); };
    for (const PanelMark& m : marks_) {
        // The look's value is the index into pens, so the array's order must follow PanelMark's.
        SelectObject(dc, pens[m.look]);
        const RECT r{at(m.box.x0) - scroll_x_, at(m.box.y0) - scroll_y_, at(m.box.x1) - scroll_x_,
                     at(m.box.y1) - scroll_y_};
        if (m.look == PanelMark::snap) {
            MoveToEx(dc, r.left, r.top, nullptr);
            // A box one panel pixel wide is drawn as a vertical line, one pixel high as a
            // horizontal one. The test uses the unzoomed box, so {50, 0, 51, 300} stays a vertical
            // line at any zoom.
            LineTo(dc, m.box.x1 - m.box.x0 == 1 ? r.left : r.right, m.box.y1 - m.box.y0 == 1 ? r.top : r.bottom);
            continue;
        }
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        // The corner handle that resizes.
        if (m.look != PanelMark::fault) Rectangle(dc, r.right - 7, r.bottom - 7, r.right, r.bottom);
    }
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    for (HPEN p : pens) DeleteObject(p);
}
