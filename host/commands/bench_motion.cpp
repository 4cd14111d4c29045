#include "commands/bench_motion.h"

#include <algorithm>
#include <cmath>

#include "runtime/gauge.h"
#include "runtime/variables.h"

namespace {

// 0 .. 1 .. 0 over `period` frames, at a steady pace.
double triangle(double t, double period)
{
    // Rises to 1 at half the period, then falls: at three quarters it gives 2 - 1.5 = 0.5. The
    // period must not be 0.
    const double x = std::fmod(t, period) / period;
    return x < 0.5 ? 2 * x : 2 - 2 * x;
}

bool blank(const std::string& text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

BenchMotion::BenchMotion(const std::vector<Gauge*>& gauges, long text_every, const std::vector<uint32_t>& fixed)
    : gauges_(gauges), text_every_(text_every)
{
    auto find = [&](uint32_t token) -> Drive* {
        for (Drive& d : drives_) {
            if (d.token == token) return &d;
        }
        return nullptr;
    };
    for (Gauge* g : gauges) {
        const auto& elements = g->layout().elements;
        for (size_t i = 0; i < elements.size(); ++i) {
            const ElementHeader* e = elements[i].record;
            if (e->element_type == element_kind_needle) {
                auto* n = reinterpret_cast<const NeedleElement*>(e);
                const Calibration& c = g->state(static_cast<int>(i)).calibration;
                ++needles_;
                if (!n->source_var.var_id || c.values.empty() || find(n->source_var.var_id)) continue;
                // Across the scale in 240 frames: every frame a visible turn.
                const double low = c.values.front(), high = c.values.back();
                drives_.push_back({n->source_var.var_id, low, high, std::fabs(high - low) / 120.0,
                                   37.0 * static_cast<double>(drives_.size())});
            } else if (e->element_type == element_kind_text) {
                auto* s = reinterpret_cast<const StringElement*>(e);
                ++readouts_;
                const uint32_t token = s->source_var[0].var_id;
                if (!token) continue;
                // One unit in text_every frames, from a start of its own.
                const double per_frame = 1.0 / static_cast<double>(text_every_);
                const double phase = static_cast<double>(readouts_) * 1000.0 / 7.0;
                if (Drive* d = find(token)) {
                    d->low = 1, d->high = 250, d->per_frame = per_frame, d->phase = phase;
                } else {
                    drives_.push_back({token, 1, 250, per_frame, phase});
                }
            } else if (e->element_type == element_kind_icon) {
                auto* icon = reinterpret_cast<const IconElement*>(e);
                ++icons_;
                blinking_ += icon->source_var.var_id != 0;
                if (icon->source_var.var_id && !find(icon->source_var.var_id)) {
                    drives_.push_back({icon->source_var.var_id, 0, 1, 0, 0, 15 + static_cast<long>(drives_.size() % 7)});
                }
            }
        }
        for (const ModuleVar* v : g->own_vars()) held_.push_back(v->var_id);
        const MouseAreas& mouse = g->mouse();
        for (const MouseRect* r : mouse.records) {
            if (r->rect_type == area_kind_child && r->mouse_function && !r->event_id) {
                switches_.push_back({g, r->relative_box.x + r->relative_box.width / 2,
                                     r->relative_box.y + r->relative_box.height / 2});
            }
        }
    }
    auto given = [&](uint32_t token) { return std::find(fixed.begin(), fixed.end(), token) != fixed.end(); };
    drives_.erase(std::remove_if(drives_.begin(), drives_.end(), [&](const Drive& d) { return given(d.token); }),
                  drives_.end());
    held_.erase(std::remove_if(held_.begin(), held_.end(), given), held_.end());
}

void BenchMotion::apply(Variables& v, long f) const
{
    for (const Drive& d : drives_) {
        if (d.blink) {
            // With blink 15, frames 0 to 14 give 0 and frames 15 to 29 give 1.
            v.set(d.token, (f / d.blink) % 2);
            continue;
        }
        const double span = d.high - d.low;
        // A range with low equal to high would divide 0 by 0; a period of 1 avoids that, and the
        // value stays at low.
        const double period = span > 0 ? 2 * span / d.per_frame : 1;
        v.set(d.token, d.low + span * triangle(static_cast<double>(f) + d.phase, period));
    }
    // Comes after the drives, so a held token ends at 1 even if an element drives it too.
    for (uint32_t token : held_) v.set(token, 1);
}

bool BenchMotion::frame(long& f, std::string& error)
{
    for (Gauge* g : gauges_) {
        if (!g->frame()) {
            error = g->error();
            return false;
        }
    }
    // Reached only when no gauge faulted, so after a fault f still names the failed frame.
    ++f;
    return true;
}

bool BenchMotion::show_readouts(Variables& v, long& f, std::string& error)
{
    apply(v, f);
    if (!frame(f, error)) return false;
    for (Gauge* g : gauges_) {
        auto blank_readouts = [g] {
            int n = 0;
            for (size_t i = 0; i < g->layout().elements.size(); ++i) {
                if (g->layout().elements[i].type == element_kind_text &&
                    blank(g->state(static_cast<int>(i)).shown_text)) {
                    ++n;
                }
            }
            return n;
        };
        for (const Switch& s : switches_) {
            if (s.gauge != g) continue;
            // A switch of a few positions: a few turns at most.
            for (int turn = 0; turn < 4 && blank_readouts() > 0; ++turn) {
                if (!g->click(s.x, s.y)) {
                    error = g->error();
                    return false;
                }
                apply(v, f);
                if (!frame(f, error)) return false;
            }
        }
    }
    return true;
}

bool BenchMotion::click_switches(long f, long every, std::string& error)
{
    if (switches_.empty() || every <= 0 || f % every != 0) return true;
    // With every = 30 and three switches, frames 0, 30, 60 and 90 click switches 0, 1, 2 and 0.
    const Switch& s = switches_[static_cast<size_t>(f / every) % switches_.size()];
    if (!s.gauge->click(s.x, s.y)) {
        error = s.gauge->error();
        return false;
    }
    return true;
}
