#include "panel_painter.h"

#include <cstring>

#include "gauge.h"
#include "panel.h"

bool ElementLook::hidden() const
{
    return (flags & image_flag_hidden) != 0;
}

std::vector<ElementLook> looks_of(const Gauge& gauge, const Failures& failures)
{
    const auto& elements = gauge.layout().elements;
    std::vector<ElementLook> looks(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        const ElementHeader* e = elements[i].record;
        const ElementState& st = gauge.state(static_cast<int>(i));
        ElementLook& look = looks[i];
        look.flags = e->image_flags;
        switch (e->element_type) {
        case element_type_icon:
            look.image = gauge.icon_image(static_cast<int>(i));
            break;
        case element_type_needle:
            look.angle = st.angle;
            break;
        case element_type_string:
            look.blank = failures.acts(st.failures, failure_action_text_blank);
            look.text = st.shown_text;
            break;
        default:
            break;
        }
    }
    return looks;
}

Box extent_of(const Gauge& gauge, int index, const ElementLook& look)
{
    const ElementHeader* e = gauge.layout().elements[index].record;
    const ElementState& st = gauge.state(index);
    const int x = e->position.x, y = e->position.y;
    switch (e->element_type) {
    case element_type_string: {
        auto* s = reinterpret_cast<const StringElement*>(e);
        return {x, y, x + s->box_size.cx, y + s->box_size.cy};
    }
    case element_type_needle: {
        if (st.images.empty()) return {};
        // Exactly the pixels draw_rotated can change; the whole bitmap while
        // its texture is not made for this transparency.
        const Bitmap& b = st.images[0];
        const bool keyed = (look.flags & image_flag_transparent) != 0;
        const double px = x + 0.5, py = y + 0.5, ox = e->ofs.x + 0.5, oy = e->ofs.y + 0.5;
        if (st.needle.made && st.needle.black_transparent == keyed) {
            return rotated_bounds(st.needle, px, py, ox, oy, look.angle);
        }
        return rotated_bounds(Box{0, 0, b.width, b.height}, px, py, ox, oy, look.angle);
    }
    default: {
        // Static image or icon: the largest of its pictures.
        Box box;
        for (const Bitmap& b : st.images) box.add({x, y, x + b.width, y + b.height});
        return box;
    }
    }
}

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

bool PanelPainter::redraw(Panel& panel, int index, Box box)
{
    const PanelGauge& g = panel.gauges()[index];
    GaugeCache& cache = gauges_[index];
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    // One canvas for every box: its memory is kept from box to box.
    Canvas& part = part_;
    part.width = w, part.height = h;
    part.pixels.assign(static_cast<size_t>(w) * h, panel.background());
    if (!g.gauge->draw(part, -box.x0, -box.y0)) {
        error_ = panel.file().where(g.line.line) + ": " +
                 (g.gauge->error().empty() ? g.module->name() + ": nothing to draw" : g.gauge->error());
        return false;
    }
    if (g.scale == 1.0) {
        for (int j = 0; j < h; ++j) {
            std::memcpy(&canvas_.at(g.x + box.x0, g.y + box.y0 + j), &part.pixels[static_cast<size_t>(j) * w],
                        static_cast<size_t>(w) * 4);
        }
        redrawn_ += box.area();
        return true;
    }
    if (cache.composite.width != g.background.cx || cache.composite.height != g.background.cy) {
        cache.composite = Canvas(g.background.cx, g.background.cy, panel.background());
    }
    for (int j = 0; j < h; ++j) {
        std::memcpy(&cache.composite.at(box.x0, box.y0 + j), &part.pixels[static_cast<size_t>(j) * w],
                    static_cast<size_t>(w) * 4);
    }
    return true;
}

const Canvas* PanelPainter::paint(Panel& panel)
{
    error_.clear();
    redrawn_ = 0;
    const auto& gauges = panel.gauges();
    const bool fresh = !cached_ || gauges_.size() != gauges.size() || canvas_.width != panel.width() ||
                       canvas_.height != panel.height();
    if (fresh) {
        canvas_ = Canvas(panel.width(), panel.height(), panel.background());
        gauges_.assign(gauges.size(), GaugeCache{});
    }
    for (size_t i = 0; i < gauges.size(); ++i) {
        const PanelGauge& g = gauges[i];
        GaugeCache& cache = gauges_[i];
        std::vector<ElementLook> looks = looks_of(*g.gauge, panel.failures());
        const Box whole{0, 0, g.background.cx, g.background.cy};
        std::vector<Box> boxes;
        std::vector<Box> extents(looks.size());
        std::vector<bool> known(looks.size(), false);
        if (!cache.valid || cache.looks.size() != looks.size()) {
            boxes.push_back(whole);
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
                if (!was.hidden()) box.add(cache.known[e] ? cache.extents[e] : extent_of(*g.gauge, element, was));
                if (!now.hidden()) {
                    extents[e] = extent_of(*g.gauge, element, now), known[e] = true;
                    box.add(extents[e]);
                }
                box = box.clipped(whole.x1, whole.y1);
                if (!box.empty()) boxes.push_back(box);
            }
            merge_overlapping(boxes);
        }
        for (const Box& box : boxes) {
            if (!redraw(panel, static_cast<int>(i), box)) {
                gauges_.clear();
                return nullptr;
            }
        }
        if (g.scale != 1.0 && !boxes.empty()) {
            // A scaled gauge is resampled whole: panel pixels mix neighbours.
            draw_scaled(canvas_, cache.composite, g.x, g.y, g.scale);
            redrawn_ += long(g.width) * g.height;
        }
        cache.looks = std::move(looks);
        cache.extents = std::move(extents);
        cache.known = std::move(known);
        cache.valid = true;
    }
    return &canvas_;
}
