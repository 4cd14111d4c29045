/*
 * Works out which variables, events and failure keys each gauge of a panel uses, and answers
 * questions about them across the panel. Most of it is read from a gauge's layout, state and mouse
 * records. What a mouse function sends cannot be read that way, so probe() clicks the areas and
 * watches the key events that follow. The queries then only search the lists gathered.
 */
#include "panel/panel_uses.h"

#include <algorithm>
#include <set>

#include "base/error.h"
#include "runtime/module_name.h"

namespace {

// Zero stands for no value and is dropped, as are repeats; the order of first meeting is kept.
void add(std::vector<uint32_t>& list, uint32_t value)
{
    if (value && std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

bool has(const std::vector<uint32_t>& list, uint32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

template <class Pick>
std::vector<std::string> who(const std::vector<GaugeUses>& gauges, Pick pick)
{
    std::vector<std::string> names;
    for (const GaugeUses& g : gauges) {
        if (pick(g)) names.push_back(g.name);
    }
    return names;
}

// `each` puts one gauge's values into a shared set, so the result is in ascending order without
// repeats.
template <class Each>
std::vector<uint32_t> all(const std::vector<GaugeUses>& gauges, Each each)
{
    std::set<uint32_t> values;
    for (const GaugeUses& g : gauges) each(g, values);
    return {values.begin(), values.end()};
}

// Enough clicks in a mixed order that a switch is met in each state its
// neighbours can leave it in.
constexpr int probe_rounds = 16;

}  // namespace

bool GaugeUses::reads(uint32_t token) const { return has(tokens, token); }
bool GaugeUses::lists(uint32_t key) const { return has(failure_keys, key); }

// Events sent by a mouse function are found only after probe() has filled `sent`; until then only
// the events named in the records count.
bool GaugeUses::sends(uint32_t event) const
{
    for (const AreaUse& a : areas) {
        if (a.event == event || has(a.sent, event)) return true;
    }
    return false;
}

GaugeUses uses_of(const Gauge& gauge, const std::string& name)
{
    GaugeUses u;
    u.name = name;
    const GaugeLayout& layout = gauge.layout();
    for (size_t i = 0; i < layout.elements.size(); ++i) {
        const ElementHeader* e = layout.elements[i].record;
        for (uint32_t t : element_tokens(e)) add(u.tokens, t);
        for (const FailureRecord* f : gauge.state(static_cast<int>(i)).failures) add(u.failure_keys, f->failure_key);
    }
    for (const ModuleVar* v : gauge.own_vars()) {
        // A gauge's own variables go into both lists, so reads() holds for them too.
        add(u.own_tokens, v->var_id);
        add(u.tokens, v->var_id);
    }
    const MouseAreas& mouse = gauge.mouse();
    for (size_t i = 0; i < mouse.records.size(); ++i) {
        const MouseRect* r = mouse.records[i];
        // Areas with neither an event nor a function have nothing to send and are left out.
        if (r->rect_type != area_kind_child || !(r->event_id || r->mouse_function)) continue;
        AreaUse a;
        a.record = static_cast<int>(i);
        a.box = r->relative_box;
        a.event = r->event_id;
        // An event in the record takes precedence: an area with both is not probed.
        a.function = !r->event_id && r->mouse_function;
        u.areas.push_back(a);
    }
    return u;
}

// Clicks are real: the gauge and the variables stay as the clicks left them. On failure the events
// found so far stay in `uses`, unsorted.
bool probe(Gauge& gauge, Variables& variables, GaugeUses& uses)
{
    // These point into `uses.areas`, which must not grow while they are in use.
    std::vector<AreaUse*> functions;
    for (AreaUse& a : uses.areas) {
        if (a.function) functions.push_back(&a);
    }
    uses.probed = true;
    if (functions.empty()) return true;
    uint32_t state = 12345;
    // Grows with the square of the count: 3 function areas get 16 * 9 = 144 clicks, about 48 each.
    const int clicks = probe_rounds * static_cast<int>(functions.size() * functions.size());
    for (int k = 0; k < clicks; ++k) {
        // The fixed start makes every run click in the same order. The upper bits pick the area,
        // as the low bits of such a generator repeat after a few steps.
        state = state * 1103515245u + 12345u;
        AreaUse& a = *functions[(state >> 16) % functions.size()];
        const size_t before = variables.key_events().size();
        if (!gauge.click(a.box.x + a.box.width / 2, a.box.y + a.box.height / 2) || !gauge.frame()) return false;
        const auto& events = variables.key_events();
        // Whatever was added since `before`, by the click or by the frame after it, is put down to
        // this area. That needs a list that only grows during the two calls.
        for (size_t i = before; i < events.size(); ++i) add(a.sent, events[i].id);
    }
    for (AreaUse* a : functions) std::sort(a->sent.begin(), a->sent.end());
    return true;
}

std::vector<std::string> PanelUses::readers(uint32_t token) const
{
    return who(gauges, [&](const GaugeUses& g) { return g.reads(token); });
}

std::vector<std::string> PanelUses::senders(uint32_t event) const
{
    return who(gauges, [&](const GaugeUses& g) { return g.sends(event); });
}

std::vector<std::string> PanelUses::listers(uint32_t key) const
{
    return who(gauges, [&](const GaugeUses& g) { return g.lists(key); });
}

std::vector<uint32_t> PanelUses::tokens() const
{
    return all(gauges, [](const GaugeUses& g, std::set<uint32_t>& s) { s.insert(g.tokens.begin(), g.tokens.end()); });
}

std::vector<uint32_t> PanelUses::events() const
{
    return all(gauges, [](const GaugeUses& g, std::set<uint32_t>& s) {
        for (const AreaUse& a : g.areas) {
            if (a.event) s.insert(a.event);
            s.insert(a.sent.begin(), a.sent.end());
        }
    });
}

std::vector<uint32_t> PanelUses::failure_keys() const
{
    return all(gauges,
               [](const GaugeUses& g, std::set<uint32_t>& s) { s.insert(g.failure_keys.begin(), g.failure_keys.end()); });
}

std::string gauge_title(const PanelGauge& g)
{
    return module_title(g.line.module) + "!" + g.line.gauge;
}

PanelUses uses_of(Panel& panel, bool probe_functions)
{
    // A panel that has not run yet gets one frame first, so its gauges have state to read.
    if (panel.frames() == 0 && !panel.frame()) throw HostError(panel.error());
    PanelUses uses;
    for (const PanelGauge& g : panel.gauges()) uses.gauges.push_back(uses_of(*g.gauge, gauge_title(g)));
    if (probe_functions) {
        // Entry i of `uses.gauges` belongs to gauge i, as the loop above added them in panel
        // order. It also finished before the first click, so the clicks do not affect what was
        // read there.
        for (size_t i = 0; i < panel.gauges().size(); ++i) {
            const PanelGauge& g = panel.gauges()[i];
            if (!probe(*g.gauge, panel.variables(), uses.gauges[i])) {
                throw HostError(panel.file().where(g.line.line) + ": " + g.gauge->error());
            }
        }
    }
    return uses;
}
