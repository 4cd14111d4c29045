/*
 * Works out from a loaded panel what its gauges read, which failures they list and where the mouse
 * can act. tokens_read() takes the set of tokens from uses_of() and their ranges from the
 * elements, merges them across gauges through add(), then lets the vocabulary override names,
 * units and ranges. mouse_areas() turns gauge-relative boxes into panel pixels and hands out the
 * gauge and area indexes that area_action() takes.
 */
#include "view/panel_tokens.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "panel/panel.h"
#include "panel/panel_uses.h"
#include "panel/vocabulary.h"
#include "base/printed.h"

namespace {

// A readout's token when no dial says more: its digits' usual span.
constexpr double readout_high = 1000.0;

struct Reading {
    uint32_t token;
    double low, high;
    bool moving;
};

// Merges a reading into the list, which keeps the order of first reading. Ranges widen to hold
// both: 0 to 100 and 50 to 300 become 0 to 300. Token 0 is dropped.
void add(std::vector<PanelToken>& list, const Reading& r)
{
    if (r.token == 0) return;
    for (PanelToken& t : list) {
        if (t.token == r.token) {
            t.low = std::min(t.low, r.low), t.high = std::max(t.high, r.high);
            t.needle = t.needle || r.moving;
            return;
        }
    }
    PanelToken t;
    t.token = r.token;
    t.name = "token " + hex(r.token);
    t.low = r.low, t.high = r.high;
    t.needle = r.moving;
    list.push_back(t);
}

// "0 to 1800 on the dial", "0 retracted to 16383 full", "-1 to 1: ...":
// the vocabulary's range, when it starts with one.
bool range_of(const char* text, double& low, double& high)
{
    // At most one word may stand between the first number and "to": in "0 retracted to 16383 full"
    // the first pass skips "retracted" and the second finds "to ". A missing or not greater upper
    // number is refused, though low may already be written by then.
    char* end = nullptr;
    low = std::strtod(text, &end);
    if (end == text) return false;
    const char* p = end;
    for (int words = 0; words < 2; ++words) {
        while (*p == ' ') ++p;
        if (std::strncmp(p, "to ", 3) == 0) {
            high = std::strtod(p + 3, &end);
            return end != p + 3 && high > low;
        }
        while (*p && *p != ' ') ++p;
    }
    return false;
}

}  // namespace

std::vector<PanelToken> tokens_read(const Panel& panel)
{
    std::vector<PanelToken> list;
    for (const PanelGauge& g : panel.gauges()) {
        // Which tokens: what the gauge's records read (panel_uses.h); the
        // ranges the dials give them, from the needles' calibrations.
        const GaugeUses uses = uses_of(*g.gauge, gauge_title(g));
        // Collected for the whole gauge first, because a token may be read by several elements and
        // each range has to be merged.
        std::vector<Reading> readings;
        const auto& elements = g.gauge->layout().elements;
        for (size_t i = 0; i < elements.size(); ++i) {
            const ElementHeader* e = elements[i].record;
            if (e->element_type == element_kind_needle) {
                auto* n = reinterpret_cast<const NeedleElement*>(e);
                const auto& v = g.gauge->state(static_cast<int>(i)).calibration.values;
                if (v.empty()) continue;
                // The smallest and largest values are searched for, so a calibration that runs
                // downwards gives the same range.
                readings.push_back({n->source_var.var_id, *std::min_element(v.begin(), v.end()),
                                    *std::max_element(v.begin(), v.end()), true});
            } else if (e->element_type == element_kind_text) {
                for (const ModuleVar& v : reinterpret_cast<const StringElement*>(e)->source_var) {
                    readings.push_back({v.var_id, 0.0, readout_high, false});
                }
            }
        }
        // uses.tokens decides what is listed; a reading whose token is not in it is left out. A
        // token with no reading gets 0 to 1, which still merges with what other gauges gave.
        for (uint32_t token : uses.tokens) {
            bool found = false;
            for (const Reading& r : readings) {
                if (r.token == token) add(list, r), found = true;
            }
            if (!found) add(list, {token, 0.0, 1.0, false});
        }
    }
    for (PanelToken& t : list) {
        // Runs after the merging, so a range from the vocabulary replaces the gathered one and
        // does not widen it.
        const Quantity* q = quantity_of(t.token);
        if (!q) continue;
        t.name = q->name;
        t.unit = q->unit;
        double low, high;
        if (range_of(q->range, low, high)) t.low = low, t.high = high;
    }
    for (PanelToken& t : list) {
        const double step = (t.high - t.low) / 1000.0;
        // Enough places to show a thousandth of the range: 0 to 250 has a step of 0.25, -log10 of
        // that is about 0.6, so one place; 0 to 1800 needs none. An empty range gets 0, as the
        // logarithm needs a positive step.
        t.decimals = step > 0 ? std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, 6) : 0;
    }
    return list;
}

// Each key appears once, in ascending order and not in panel order as the tokens do.
std::vector<uint32_t> failure_keys(const Panel& panel)
{
    std::vector<uint32_t> keys;
    for (const PanelGauge& g : panel.gauges()) {
        for (uint32_t key : uses_of(*g.gauge, gauge_title(g)).failure_keys) {
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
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
            if (r->rect_type != area_kind_child) continue;
            const PixelBox& b = r->relative_box;
            PanelArea a;
            a.gauge = static_cast<int>(gi);
            // The index counts skipped records too, so it stays valid for looking the record up
            // again.
            a.area = static_cast<int>(i);
            // The panel pixels whose click lands in the area (Panel::locate).
            auto edge = [&](int v) { return static_cast<int>(std::ceil(v * g.scale - 0.5)); };
            // A pixel belongs to the area when its centre does: at scale 1.5 a box from 3 to 7
            // covers pixels 4 up to but not including 10. Rounding the summed far edge, not the
            // width, lets adjoining areas meet without overlap.
            a.box = {g.x + edge(b.x), g.y + edge(b.y), g.x + edge(b.x + b.width), g.y + edge(b.y + b.height)};
            a.box.x1 = std::min(a.box.x1, g.x + g.width), a.box.y1 = std::min(a.box.y1, g.y + g.height);
            a.clickable = (r->mouse_flags & mouse_condition_click) != 0;
            areas.push_back(a);
        }
    }
    return areas;
}

// Negative indexes give an empty text; others are not checked and must name an existing gauge and
// mouse record. An event is reported ahead of a mouse function when a record has both.
std::string area_action(const Panel& panel, int gauge, int area)
{
    if (gauge < 0 || area < 0) return "";
    const PanelGauge& g = panel.gauges()[gauge];
    const MouseRect* r = g.gauge->mouse().records[area];
    const AreaName* named = area_name_of(g.gauge->name(), area);
    const std::string head = named ? std::string(named->name) + ", " + named->meaning + ": " : describe_area("", area) + ": ";
    if (r->event_id) {
        const EventName* e = event_of(r->event_id);
        return head + (e ? std::string(e->name) + " (" + hex(r->event_id) + "), " + e->meaning : "event " + hex(r->event_id));
    }
    if (r->mouse_function) return head + "a mouse function of " + g.module->name();
    return head + "no action";
}
