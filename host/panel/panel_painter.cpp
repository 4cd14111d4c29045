#include "panel/panel_painter.h"

#include <algorithm>

#include "panel/panel.h"

// Boxes that overlap become their union, until none overlap: each pixel
// is then redrawn once.
void merge_overlapping(std::vector<Box>& boxes)
{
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

bool PanelPainter::redraw(Panel& panel, int index, const Box& box)
{
    const PanelGauge& g = panel.gauges()[index];
    const uint32_t colour = panel.background();
    for (int j = box.y0; j < box.y1; ++j) {
        std::fill_n(&canvas_.at(box.x0, j), box.x1 - box.x0, colour);
    }
    if (!g.gauge->draw(canvas_, g.x, g.y, g.scale, &box)) {
        error_ = panel.file().where(g.line.line) + ": " +
                 (g.gauge->error().empty() ? g.module->name() + ": nothing to draw" : g.gauge->error());
        return false;
    }
    redrawn_ += box.area();
    return true;
}

const Canvas* PanelPainter::paint(Panel& panel)
{
    error_.clear();
    redrawn_ = 0;
    changed_.clear();
    const auto& gauges = panel.gauges();
    const Box everything{0, 0, panel.width(), panel.height()};
    const bool fresh = !cached_ || gauges_.size() != gauges.size() || canvas_.width != panel.width() ||
                       canvas_.height != panel.height();
    if (fresh) {
        canvas_ = Canvas(panel.width(), panel.height(), panel.background());
        gauges_.assign(gauges.size(), GaugeCache{});
    }
    for (size_t i = 0; i < gauges.size(); ++i) {
        const PanelGauge& g = gauges[i];
        Gauge& gauge = *g.gauge;
        GaugeCache& cache = gauges_[i];
        // A gauge out of a panel that keeps going keeps its last picture.
        if (!g.fault.empty()) continue;
        // Nothing plotted since: nothing new to draw.
        if (cache.valid && cache.plots == gauge.plots()) continue;
        const std::vector<ElementLook>& looks = gauge.plotted();
        const Box area{0, 0, g.width, g.height};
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
                if (!was.hidden()) box.add(cache.known[e] ? cache.extents[e] : gauge.extent(element, was, g.scale));
                if (!now.hidden()) {
                    extents[e] = gauge.extent(element, now, g.scale), known[e] = true;
                    box.add(extents[e]);
                }
                box = box.meet(area);
                if (!box.empty()) boxes.push_back(box);
            }
            merge_overlapping(boxes);
        }
        for (const Box& box : boxes) {
            const Box on_panel = box.moved(g.x, g.y).meet(everything);
            if (on_panel.empty()) continue;
            if (!redraw(panel, static_cast<int>(i), on_panel)) {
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
        cache.valid = true;
    }
    if (fresh) changed_.assign(1, everything);
    return &canvas_;
}
