/*
 * Keeps a picture of the panel and brings it up to date with as little drawing as it can. Each
 * paint first decides whether the whole canvas must start afresh; then, gauge by gauge, it
 * compares the looks last drawn with those now plotted and turns the differences into boxes. Those
 * boxes are found relative to the gauge, merged, moved to picture pixels and clipped before they
 * are drawn. The per-gauge cache describes what the canvas holds, so the two must change together.
 */
#include "panel/panel_painter.h"

#include <algorithm>
#include <cmath>

#include "drawing/grey_out.h"
#include "panel/panel.h"

// Boxes that overlap become their union, until none overlap: each pixel
// is then redrawn once.
void merge_overlapping(std::vector<Box>& boxes)
{
    // The search starts over after every merge, because the grown box may now reach one it was
    // already compared with. Boxes that only share an edge stay apart: x from 0 to 10 and from 10
    // to 20 do not overlap, as x1 is exclusive.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t a = 0; a < boxes.size() && !merged; ++a) {
            for (size_t b = a + 1; b < boxes.size() && !merged; ++b) {
                const Box& p = boxes[a];
                const Box& q = boxes[b];
                if (p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1) {
                    boxes[a].add(q);
                    boxes.erase(boxes.begin() + static_cast<long>(b));
                    merged = true;
                }
            }
        }
    }
}

int PanelPainter::at_zoom(int v) const
{
    return zoom_ == 1.0 ? v : static_cast<int>(std::lround(v * zoom_));
}

// Edges are rounded, not sizes, so gauges that touch in the panel still touch in the picture. At
// zoom 1.5 a gauge at x 1 of width 1 covers 2 to 3, and its neighbour at x 2 covers 3 to 5.
Box PanelPainter::place(const PanelGauge& g) const
{
    return {at_zoom(g.x), at_zoom(g.y), at_zoom(g.x + g.width), at_zoom(g.y + g.height)};
}

// The box must lie inside the canvas, since the fill writes its rows directly. It is also the clip
// for the gauge's own drawing, so elements reaching past it leave the other pixels alone.
bool PanelPainter::redraw(Panel& panel, int index, const Box& box, bool filled)
{
    const PanelGauge& g = panel.gauges()[index];
    const uint32_t colour = panel.background();
    for (int j = box.y0; j < box.y1 && !filled; ++j) {
        std::fill_n(&canvas_.at(box.x0, j), box.x1 - box.x0, colour);
    }
    const Box at = place(g);
    if (!g.gauge->draw(canvas_, at.x0, at.y0, g.scale * zoom_, &box)) {
        error_ = panel.file().where(g.line.line) + ": " +
                 (g.gauge->error().empty() ? g.module->name() + ": nothing to draw" : g.gauge->error());
        return false;
    }
    redrawn_ += box.area();
    return true;
}

void PanelPainter::set_zoom(double zoom)
{
    if (zoom == zoom_) return;
    zoom_ = zoom;
    invalidate();
}

const Canvas* PanelPainter::paint(Panel& panel)
{
    error_.clear();
    redrawn_ = 0;
    changed_.clear();
    const auto& gauges = panel.gauges();
    const Box everything{0, 0, at_zoom(panel.width()), at_zoom(panel.height())};
    // A count that differs also covers invalidate() and a failed paint, both of which empty the
    // cache.
    bool fresh = !cached_ || gauges_.size() != gauges.size() || canvas_.width != everything.x1 ||
                 canvas_.height != everything.y1;
    for (size_t i = 0; i < gauges.size() && !fresh; ++i) {
        const GaugeCache& cache = gauges_[i];
        // An entry that was never drawn has no old place to clear, so it does not force a full
        // redraw.
        fresh = cache.valid && (!(cache.at == place(gauges[i])) || cache.scale != gauges[i].scale);
    }
    if (fresh) {
        // The pixels kept when the size is: a full redraw allocates nothing.
        canvas_.width = everything.x1, canvas_.height = everything.y1;
        canvas_.pixels.assign(static_cast<size_t>(everything.x1) * everything.y1, panel.background());
        gauges_.assign(gauges.size(), GaugeCache{});
    }
    for (size_t i = 0; i < gauges.size(); ++i) {
        const PanelGauge& g = gauges[i];
        Gauge& gauge = *g.gauge;
        GaugeCache& cache = gauges_[i];
        const Box at = place(g);
        if (!g.fault.empty()) {
            // A gauge out of a panel that keeps going keeps its last picture;
            // greyed when asked, drawn first if this canvas never had it.
            if (!grey_faulted_ || cache.greyed) continue;
            const Box on_panel = at.meet(everything);
            if (!cache.valid && !on_panel.empty()) redraw(panel, static_cast<int>(i), on_panel, fresh);
            // The gauge is already out of the panel, so a failure to draw it here does not count
            // as a fault of this paint.
            error_.clear();
            grey_out(canvas_, on_panel);
            if (!on_panel.empty()) changed_.push_back(on_panel);
            // Greying works on the pixels already there; the flag keeps it to one pass until a
            // fresh canvas resets the entry.
            cache.greyed = true;
            continue;
        }
        cache.greyed = false;
        // Nothing plotted since: nothing new to draw.
        if (cache.valid && cache.plots == gauge.plots()) continue;
        const std::vector<ElementLook>& looks = gauge.plotted();
        const double scale = g.scale * zoom_;
        // Boxes and extents are relative to the gauge's top left corner until they are moved by
        // `at` below.
        const Box area{0, 0, at.x1 - at.x0, at.y1 - at.y0};
        std::vector<Box> boxes;
        std::vector<Box> extents(looks.size());
        std::vector<bool> known(looks.size(), false);
        if (!cache.valid || cache.looks.size() != looks.size()) {
            boxes.push_back(area);
        } else {
            for (size_t e = 0; e < looks.size(); ++e) {
                const ElementLook& was = cache.looks[e];
                const ElementLook& now = looks[e];
                const int element = static_cast<int>(e);
                if (was == now) {
                    extents[e] = cache.extents[e], known[e] = cache.known[e];
                    continue;
                }
                if (was.hidden() && now.hidden()) continue;
                Box box;
                // The old look's box must be redrawn too, or the element would stay visible where
                // it was. A needle that covered 10,10 to 20,20 and now covers 15,12 to 30,25 gives
                // one box, 10,10 to 30,25.
                if (!was.hidden()) box.add(cache.known[e] ? cache.extents[e] : gauge.extent(element, was, scale));
                if (!now.hidden()) {
                    extents[e] = gauge.extent(element, now, scale), known[e] = true;
                    box.add(extents[e]);
                }
                box = box.meet(area);
                if (!box.empty()) boxes.push_back(box);
            }
            merge_overlapping(boxes);
        }
        for (const Box& box : boxes) {
            const Box on_panel = box.moved(at.x0, at.y0).meet(everything);
            if (on_panel.empty()) continue;
            // A fresh canvas is the panel colour already.
            if (!redraw(panel, static_cast<int>(i), on_panel, fresh)) {
                // Part of the new picture may be drawn already, so the cache no longer matches the
                // canvas; emptying it makes the next paint start afresh.
                gauges_.clear();
                changed_.assign(1, everything);
                return nullptr;
            }
            changed_.push_back(on_panel);
        }
        cache.looks = looks;
        cache.extents = std::move(extents);
        cache.known = std::move(known);
        cache.plots = gauge.plots();
        cache.at = at;
        cache.scale = g.scale;
        cache.valid = true;
    }
    if (fresh) changed_.assign(1, everything);
    return &canvas_;
}
