#include "panel_tokens.h"

#include <algorithm>
#include <cmath>

#include "panel.h"
#include "printed.h"

namespace {

// A readout's token when no dial says more: its digits' usual span.
constexpr double readout_high = 1000.0;

struct Reading {
    uint32_t token;
    double low, high;
    bool moving;
};

void add(std::vector<PanelToken>& list, const Reading& r)
{
    if (r.token == 0) return;
    for (PanelToken& t : list) {
        if (t.token == r.token) {
            t.low = std::min(t.low, r.low), t.high = std::max(t.high, r.high);
            t.shown_moving = t.shown_moving || r.moving;
            return;
        }
    }
    PanelToken t;
    t.token = r.token;
    t.name = "token " + hex(r.token);
    t.low = r.low, t.high = r.high;
    t.shown_moving = r.moving;
    list.push_back(t);
}

}  // namespace

std::vector<PanelToken> tokens_read(const Panel& panel)
{
    std::vector<PanelToken> list;
    for (const PanelGauge& g : panel.gauges()) {
        const auto& elements = g.gauge->layout().elements;
        for (size_t i = 0; i < elements.size(); ++i) {
            const ElementHeader* e = elements[i].record;
            const ElementState& st = g.gauge->state(static_cast<int>(i));
            switch (e->element_type) {
            case element_type_needle: {
                auto* n = reinterpret_cast<const NeedleElement*>(e);
                const auto& v = st.calibration.values;
                double low = 0, high = 1;
                if (!v.empty()) {
                    low = *std::min_element(v.begin(), v.end());
                    high = *std::max_element(v.begin(), v.end());
                }
                add(list, {n->source_var.var_id, low, high, true});
                break;
            }
            case element_type_icon: {
                auto* c = reinterpret_cast<const IconElement*>(e);
                add(list, {c->source_var.var_id, 0.0, std::max(1.0, double(c->switch_count) - 1), false});
                break;
            }
            case element_type_string: {
                auto* s = reinterpret_cast<const StringElement*>(e);
                for (const ModuleVar& v : s->source_var) add(list, {v.var_id, 0.0, readout_high, true});
                break;
            }
            default:
                break;
            }
        }
        for (const ModuleVar* v : g.gauge->own_vars()) add(list, {v->var_id, 0.0, 1.0, false});
    }
    return list;
}

std::vector<uint32_t> failure_keys(const Panel& panel)
{
    std::vector<uint32_t> keys;
    for (const PanelGauge& g : panel.gauges()) {
        const size_t n = g.gauge->layout().elements.size();
        for (size_t i = 0; i < n; ++i) {
            for (const FailureRecord* f : g.gauge->state(static_cast<int>(i)).failures) {
                if (std::find(keys.begin(), keys.end(), f->failure_key) == keys.end()) keys.push_back(f->failure_key);
            }
        }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<PanelArea> mouse_areas(const Panel& panel)
{
    std::vector<PanelArea> areas;
    const auto& gauges = panel.gauges();
    for (size_t gi = 0; gi < gauges.size(); ++gi) {
        const PanelGauge& g = gauges[gi];
        const MouseAreas& mouse = g.gauge->mouse();
        if (!mouse.live) continue;
        for (size_t i = 0; i < mouse.records.size(); ++i) {
            const MouseRect* r = mouse.records[i];
            if (r->rect_type != rect_type_child) continue;
            const PixelBox& b = r->relative_box;
            PanelArea a;
            a.gauge = static_cast<int>(gi);
            a.area = static_cast<int>(i);
            // The panel pixels whose click lands in the area (Panel::locate).
            auto edge = [&](int v) { return static_cast<int>(std::ceil(v * g.scale - 0.5)); };
            a.box = {g.x + edge(b.x), g.y + edge(b.y), g.x + edge(b.x + b.width), g.y + edge(b.y + b.height)};
            a.box.x1 = std::min(a.box.x1, g.x + g.width), a.box.y1 = std::min(a.box.y1, g.y + g.height);
            a.clickable = (r->mouse_flags & mouse_condition_click) != 0;
            areas.push_back(a);
        }
    }
    return areas;
}

std::string area_action(const Panel& panel, int gauge, int area)
{
    if (gauge < 0 || area < 0) return "";
    const PanelGauge& g = panel.gauges()[gauge];
    const MouseRect* r = g.gauge->mouse().records[area];
    if (r->event_id) return "event " + hex(r->event_id);
    if (r->mouse_function) {
        const auto at = reinterpret_cast<uintptr_t>(r->mouse_function) - reinterpret_cast<uintptr_t>(g.module->handle());
        return "mouse function at " + g.module->name() + "+" + hex(static_cast<uint32_t>(at));
    }
    return "no action";
}
