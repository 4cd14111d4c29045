/*
 * Keeps the places of a panel's gauges while they are moved and resized by hand, and judges
 * whether the result is fit to save. A press picks a gauge and remembers where it stood; each drag
 * step works out a new place from that start, snaps it and stores it. Whole copies of the layout
 * serve as undo steps, and one more copy, the saved one, is what changes are measured against. The
 * gauges keep their number and order throughout, so an index means the same gauge in every copy.
 */
#include "view/arrange.h"

#include <algorithm>
#include <cmath>

#include "base/printed.h"

namespace {

// Edges and centre of a span, in the order left (top), centre, right (bottom).
void lines_of(int at, int size, std::vector<double>& out)
{
    out.push_back(at);
    out.push_back(at + size / 2.0);
    out.push_back(at + size);
}

// The smallest move that puts one of `edges` on one of `targets`, if it is
// within reach; `line` gets the target.
bool nearest(const std::vector<double>& edges, const std::vector<double>& targets, double reach, double& move,
             double& line)
{
    bool found = false;
    for (double e : edges) {
        for (double t : targets) {
            const double d = t - e;
            // The first hit is taken whatever `move` held before, so callers may reuse the
            // variable. On a tie the earlier edge and target win.
            if (std::fabs(d) <= reach && (!found || std::fabs(d) < std::fabs(move))) {
                move = d, line = t, found = true;
            }
        }
    }
    return found;
}

bool same_place(const ArrangedGauge& a, const ArrangedGauge& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

int height_for_width(const ArrangedGauge& g, int width)
{
    // A 400 x 300 background at width 200 has scale 0.5 and height 150. A background width of 0 is
    // taken as 1 to keep the division defined.
    const double scale = double(width) / std::max(1, g.background_w);
    return std::max(1, static_cast<int>(std::lround(g.background_h * scale)));
}

Arrangement::Arrangement(int panel_width, int panel_height, std::vector<ArrangedGauge> gauges)
    : panel_w_(panel_width), panel_h_(panel_height), gauges_(std::move(gauges)), saved_(gauges_)
{
}

int Arrangement::top_most(int px, int py) const
{
    // Searched from the back because the last gauge is drawn on top.
    for (int i = static_cast<int>(gauges_.size()) - 1; i >= 0; --i) {
        const ArrangedGauge& g = gauges_[i];
        // The right and bottom edges are outside: x 10 with width 20 covers pixels 10 to 29, so
        // touching gauges share no pixel.
        if (px >= g.x && py >= g.y && px < g.x + g.width && py < g.y + g.height) return i;
    }
    return -1;
}

bool Arrangement::on_corner(int px, int py) const
{
    const int i = top_most(px, py);
    if (i < 0) return false;
    const ArrangedGauge& g = gauges_[i];
    // The handle shrinks on small gauges so that some body is left to drag: 30 x 18 gives 18 / 3 =
    // 6 pixels, and a large gauge gets the full grip.
    const int reach = std::min(grip, std::max(2, std::min(g.width, g.height) / 3));
    return px >= g.x + g.width - reach && py >= g.y + g.height - reach;
}

bool Arrangement::press(int px, int py)
{
    const int i = top_most(px, py);
    snapped_x_.clear(), snapped_y_.clear();
    // A press beside every gauge keeps the earlier selection, so nudging still works on it.
    if (i < 0) return false;
    selected_ = i;
    grip_ = on_corner(px, py) ? Grip::corner : Grip::body;
    press_x_ = px, press_y_ = py;
    start_ = gauges_[i];
    drag_moved_ = false;
    return true;
}

void Arrangement::snap_targets(std::vector<double>& tx, std::vector<double>& ty) const
{
    lines_of(0, panel_w_, tx);
    lines_of(0, panel_h_, ty);
    for (int i = 0; i < static_cast<int>(gauges_.size()); ++i) {
        // The gauge's own lines would be at distance 0 and hold it where it is.
        if (i == selected_) continue;
        lines_of(gauges_[i].x, gauges_[i].width, tx);
        lines_of(gauges_[i].y, gauges_[i].height, ty);
    }
}

void Arrangement::snap_move(ArrangedGauge& g)
{
    std::vector<double> tx, ty, ex, ey;
    snap_targets(tx, ty);
    lines_of(g.x, g.width, ex);
    lines_of(g.y, g.height, ey);
    double move = 0, line = 0;
    if (nearest(ex, tx, snap_distance, move, line)) {
        // An odd size puts the centre on a half pixel, so a move can be 2.5; it is rounded to 3,
        // halves going away from zero.
        g.x += static_cast<int>(std::lround(move));
        snapped_x_.push_back(static_cast<int>(std::lround(line)));
    }
    if (nearest(ey, ty, snap_distance, move, line)) {
        g.y += static_cast<int>(std::lround(move));
        snapped_y_.push_back(static_cast<int>(std::lround(line)));
    }
}

void Arrangement::snap_resize(ArrangedGauge& g)
{
    std::vector<double> tx, ty;
    snap_targets(tx, ty);
    // The right edge to a vertical line, or the bottom edge to a
    // horizontal one, whichever needs the smaller change of width.
    double mx = 0, lx = 0, my = 0, ly = 0;
    // Only the right and bottom edges are tried, as the top-left corner stays put during a resize.
    const bool sx = nearest({double(g.x + g.width)}, tx, snap_distance, mx, lx);
    const double per_row = double(g.background_w) / std::max(1, g.background_h);
    const bool sy = nearest({double(g.y + g.height)}, ty, snap_distance, my, ly);
    // The vertical move expressed as a change of width, to compare with mx: a 400 x 200 background
    // has 2 columns per row, so 3 rows down cost 6 pixels of width.
    const double wy = my * per_row;
    if (sx && (!sy || std::fabs(mx) <= std::fabs(wy))) {
        g.width += static_cast<int>(std::lround(mx));
        snapped_x_.push_back(static_cast<int>(std::lround(lx)));
    } else if (sy) {
        // The width whose height puts the bottom edge nearest the line.
        const int target = static_cast<int>(std::lround(ly)) - g.y;
        int best = g.width;
        // Heights are rounded, so the estimated width may miss by a row. The widths around it are
        // tried, and only a strictly closer height replaces the best so far.
        for (int w = static_cast<int>(std::floor(g.width + wy)) - 1; w <= static_cast<int>(std::ceil(g.width + wy)) + 1; ++w) {
            if (w >= min_width && std::abs(height_for_width(g, w) - target) < std::abs(height_for_width(g, best) - target)) {
                best = w;
            }
        }
        g.width = best;
        snapped_y_.push_back(static_cast<int>(std::lround(ly)));
    }
    g.width = std::max(g.width, int(min_width));
    // The height is derived last, after snapping and the minimum have settled the width, so the
    // aspect holds in each case.
    g.height = height_for_width(g, g.width);
}

bool Arrangement::drag(int px, int py)
{
    if (grip_ == Grip::none || selected_ < 0) return false;
    // Each step starts from the place at the press, not from the last step. Snaps and rounding
    // therefore do not add up, and the gauge leaves a snap line once the pointer has gone far
    // enough.
    ArrangedGauge g = start_;
    snapped_x_.clear(), snapped_y_.clear();
    if (grip_ == Grip::body) {
        g.x += px - press_x_;
        g.y += py - press_y_;
        snap_move(g);
    } else {
        g.width = std::max(int(min_width), start_.width + (px - press_x_));
        g.height = height_for_width(g, g.width);
        snap_resize(g);
    }
    ArrangedGauge& now = gauges_[selected_];
    if (same_place(g, now)) return false;
    // The layout is stored once, just before the first real change: a whole drag is one undo step,
    // and a press without movement is none.
    if (!drag_moved_) {
        undo_.push_back(gauges_);
        drag_moved_ = true;
    }
    now = g;
    return true;
}

void Arrangement::release()
{
    grip_ = Grip::none;
    snapped_x_.clear(), snapped_y_.clear();
}

bool Arrangement::nudge(int dx, int dy)
{
    if (selected_ < 0 || (dx == 0 && dy == 0)) return false;
    undo_.push_back(gauges_);
    gauges_[selected_].x += dx;
    gauges_[selected_].y += dy;
    return true;
}

bool Arrangement::undo()
{
    if (undo_.empty()) return false;
    gauges_ = std::move(undo_.back());
    undo_.pop_back();
    // Ends a drag in progress, whose next step would otherwise put the gauge back relative to the
    // old start.
    grip_ = Grip::none;
    snapped_x_.clear(), snapped_y_.clear();
    return true;
}

std::vector<std::pair<int, int>> Arrangement::overlaps() const
{
    std::vector<std::pair<int, int>> out;
    for (size_t a = 0; a < gauges_.size(); ++a) {
        for (size_t b = a + 1; b < gauges_.size(); ++b) {
            const ArrangedGauge& p = gauges_[a];
            const ArrangedGauge& q = gauges_[b];
            // Strict comparisons let gauges touch: one at x 0 with width 100 does not overlap one
            // at x 100.
            if (p.x < q.x + q.width && q.x < p.x + p.width && p.y < q.y + q.height && q.y < p.y + p.height) {
                out.emplace_back(static_cast<int>(a), static_cast<int>(b));
            }
        }
    }
    return out;
}

bool Arrangement::off_panel(int i) const
{
    // at() throws std::out_of_range for an index that is no gauge.
    const ArrangedGauge& g = gauges_.at(i);
    return g.x < 0 || g.y < 0 || g.x + g.width > panel_w_ || g.y + g.height > panel_h_;
}

std::string Arrangement::fault() const
{
    for (int i = 0; i < static_cast<int>(gauges_.size()); ++i) {
        if (off_panel(i)) return gauges_[i].key + " lies past the panel's edge";
    }
    const auto o = overlaps();
    if (!o.empty()) return gauges_[o[0].first].key + " overlaps " + gauges_[o[0].second].key;
    return {};
}

bool Arrangement::changed() const
{
    // Places are compared, not actions counted, so a gauge dragged away and put back exactly is
    // unchanged.
    return !moved().empty();
}

void Arrangement::saved()
{
    // The undo steps stay, so an undo after saving can make changed() true again.
    saved_ = gauges_;
}

std::vector<int> Arrangement::moved() const
{
    std::vector<int> out;
    for (size_t i = 0; i < gauges_.size(); ++i) {
        if (!same_place(gauges_[i], saved_[i])) out.push_back(static_cast<int>(i));
    }
    return out;
}

std::string Arrangement::describe(int i) const
{
    const ArrangedGauge& g = gauges_.at(i);
    return printed("%s at %d,%d, %d x %d, scale %.3f", g.key.c_str(), g.x, g.y, g.width, g.height,
                   double(g.width) / std::max(1, g.background_w));
}
