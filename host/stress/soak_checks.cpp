/*
 * Compares what the gauges hold and send with what their records and rules promise. soak_rules
 * comes first, once per panel: it pairs each gauge index with its table entry, its own GaugeSoak
 * and a promise slot for each element. The later checks use those same indices, so the panel's
 * gauges and the table must stay unchanged in between. check_frame and check_click then count
 * their tests in the report and pass whatever is broken to fail. A failure does not stop the soak;
 * it only ends the check of that element or click where later tests would depend on it.
 */
#include "stress/soak_checks.h"

#include <cmath>
#include <cstring>

#include "runtime/gauge.h"
#include "panel/panel.h"
#include "base/printed.h"
#include "panel/vocabulary.h"

namespace {

const Gauge& gauge_of(const Panel& panel, int index)
{
    return *panel.gauges()[index].gauge;
}

std::string number(double v)
{
    // 17 significant digits tell any two different doubles apart, so a value just over a limit
    // does not print as the limit itself.
    return printed("%.17g", v);
}

// The needle's callback, if it has one, and the variable it reads.
bool needle_callback(const Gauge& g, const ElementHeader* e, const ModuleVar*& var)
{
    const auto* n = reinterpret_cast<const NeedleElement*>(e);
    // Set whether or not there is a callback, so the caller can use it after either answer.
    var = &n->source_var;
    // Records of this version keep the callback in another layout, so the same record is read
    // through a different type. The variable is read through NeedleElement in both cases.
    if (g.layout().version == gauge_header_version_800) {
        return reinterpret_cast<const NeedleElement800*>(e)->element_cb != nullptr;
    }
    return n->update_cb != nullptr;
}

const NeedlePromise* promise_for(const GaugeRules& rules, uint32_t token)
{
    for (const NeedlePromise& p : rules.needles) {
        // The first promise for the token wins. Null means the rules do not mention it, which
        // soak_rules turns into a problem line.
        if (p.token == token) return &p;
    }
    return nullptr;
}

// Empty when the value keeps the promise, else what is wrong with it.
std::string broken(const NeedlePromise& p, double value, double variable)
{
    // A pass-through promise is judged on this alone; its limits and wholeness are not looked at.
    if (p.passes_through) {
        return same_value(value, variable) ? "" : "returned " + number(value) + " for its variable's " + number(variable);
    }
    // Has to come before the range test: both comparisons there are false for NaN, so it would
    // pass as in range.
    if (std::isnan(value)) {
        return p.may_be_nan ? "" : "returned NaN";
    }
    // The limits themselves are allowed values.
    if (value < p.low || value > p.high) {
        return "returned " + number(value) + ", outside " + number(p.low) + " to " + number(p.high);
    }
    // An infinity equals its own truncation, so only the range test above can reject it.
    if (p.whole && value != std::trunc(value)) {
        return "returned " + number(value) + ", not a whole number";
    }
    return "";
}

}  // namespace

void SoakReport::fail(const std::string& line)
{
    ++failures;
    // Every failure is counted, but only the first max_lines are kept, so a fault repeated over
    // thousands of frames does not grow the list without end.
    if (lines.size() < max_lines) lines.push_back(line);
}

void SoakRules::before_frame(Panel& panel)
{
    for (const auto& o : own) {
        if (o) o->before_frame(panel);
    }
}

// Adds one entry to each of the three vectors for every gauge, with or without rules, so that all
// share the panel's gauge index. The result points into the table, which must outlive it and not
// be changed meanwhile.
SoakRules soak_rules(const Panel& panel, const RuleTable& table, std::vector<std::string>& problems)
{
    SoakRules r;
    for (size_t i = 0; i < panel.gauges().size(); ++i) {
        const Gauge& g = *panel.gauges()[i].gauge;
        const int index = static_cast<int>(i);
        const GaugeRules* rules = find_rules(table, g.name());
        r.rules.push_back(rules);
        // Null for a gauge without rules or without a maker, so users of `own` test each entry
        // first.
        r.own.push_back(rules && rules->soak ? rules->soak(panel, index, problems) : nullptr);
        // One slot for every element, needle or not, so the element's index can be used directly.
        std::vector<const NeedlePromise*> needles(g.layout().elements.size(), nullptr);
        if (rules) {
            for (size_t e = 0; e < needles.size(); ++e) {
                const ElementInfo& info = g.layout().elements[e];
                const ModuleVar* var = nullptr;
                // The type is tested first because needle_callback reads the record as a needle.
                // Once past this line, var has been set.
                if (info.type != element_kind_needle || !needle_callback(g, info.record, var)) continue;
                needles[e] = promise_for(*rules, var->var_id);
                if (!needles[e]) {
                    problems.push_back(panel.label(index) + ": " + info.label + ": its rules make no promise for "
                                       "its needle callback (token " + hex(var->var_id) + ")");
                }
            }
        }
        r.needles.push_back(std::move(needles));
    }
    return r;
}

std::string describe_checks(const Panel& panel, const SoakRules& rules)
{
    std::string text;
    for (size_t i = 0; i < rules.own.size(); ++i) {
        if (!rules.own[i]) continue;
        text += (text.empty() ? "" : ", ") + rules.own[i]->describe() + " (" + panel.gauges()[i].line.key + ")";
    }
    size_t strings = 0, promised = 0;
    for (size_t i = 0; i < panel.gauges().size(); ++i) {
        for (const ElementInfo& e : panel.gauges()[i].gauge->layout().elements) {
            strings += e.type == element_kind_text;
        }
        // Only filled slots count, so needles without a callback or a promise are left out of the
        // number. The rules must have been made for this same panel.
        for (const NeedlePromise* p : rules.needles[i]) promised += p != nullptr;
    }
    return text + (text.empty() ? "" : ", ") + "text buffers (" + std::to_string(strings) +
           " readouts), needle callbacks (" + std::to_string(promised) + ") within their gauges' limits, no faults";
}

std::vector<std::string> gauges_without_rules(const Panel& panel, const SoakRules& rules)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < rules.rules.size(); ++i) {
        if (!rules.rules[i]) {
            lines.push_back(panel.label(static_cast<int>(i)) +
                            ": no rules for this gauge: only the checks every gauge gets");
        }
    }
    return lines;
}

void check_faults(const Panel& panel, SoakReport& report, const std::string& when)
{
    for (size_t gi = 0; gi < panel.gauges().size(); ++gi) {
        const Gauge& g = *panel.gauges()[gi].gauge;
        // Counted for a sound gauge too: `checks` is the number of tests made, against which the
        // failures can be read.
        ++report.checks;
        if (g.failed()) report.fail(when + ": " + panel.label(static_cast<int>(gi)) + ": " + g.error());
    }
}

void check_text_buffers(const Panel& panel, SoakReport& report, const std::string& when)
{
    for (size_t gi = 0; gi < panel.gauges().size(); ++gi) {
        const Gauge& g = *panel.gauges()[gi].gauge;
        const auto& elements = g.layout().elements;
        for (size_t i = 0; i < elements.size(); ++i) {
            if (elements[i].type != element_kind_text) continue;
            const auto* s = reinterpret_cast<const StringElement*>(elements[i].record);
            const ElementState& st = g.state(static_cast<int>(i));
            // One byte more than char_count, for the NUL: 15 characters need 16 bytes, and the
            // guard bytes follow from index 16.
            const size_t room = s->char_count + 1;
            const std::string who = when + ": " + panel.label(static_cast<int>(gi)) + ": " + elements[i].label + ": ";
            ++report.checks;
            // The record must still point at the host's storage, and that must have its full size.
            // If not, the tests below would look at the wrong bytes, so the element is left here.
            if (s->text_buffer != st.text.data() || st.text.size() != room + text_guard_size) {
                report.fail(who + "text_buffer is not the host's buffer of " + std::to_string(room) + " bytes");
                continue;
            }
            // Searches only the usable bytes, not the guard. The last test reads the buffer as a C
            // string and relies on a NUL being found here.
            const void* nul = std::memchr(st.text.data(), 0, room);
            if (!nul) {
                report.fail(who + "text without a NUL in its " + std::to_string(room) + " bytes");
                continue;
            }
            for (size_t k = room; k < st.text.size(); ++k) {
                if (st.text[k] != text_guard_byte) {
                    report.fail(who + "byte " + std::to_string(k) + " past the buffer of " + std::to_string(room) +
                                " bytes was written");
                    // The first overwritten byte is reported and the rest skipped, so one overrun
                    // gives one line.
                    break;
                }
            }
            // Only for text with a callback: what is shown has to equal the buffer up to its first
            // NUL.
            if (s->update_cb && st.shown_text != st.text.data()) {
                report.fail(who + "shows \"" + st.shown_text + "\" but its buffer holds \"" + st.text.data() + "\"");
            }
        }
    }
}

void check_needles(const Panel& panel, const SoakRules& rules, SoakReport& report, const std::string& when)
{
    for (size_t gi = 0; gi < panel.gauges().size(); ++gi) {
        const Gauge& g = *panel.gauges()[gi].gauge;
        const auto& elements = g.layout().elements;
        for (size_t i = 0; i < elements.size(); ++i) {
            // The rules may cover fewer gauges than the panel, as an empty SoakRules does; the
            // gauges beyond them have no promises to check.
            const NeedlePromise* p = gi < rules.needles.size() ? rules.needles[gi][i] : nullptr;
            if (!p) continue;
            const double value = g.state(static_cast<int>(i)).value;
            // Used only by a pass-through promise, which compares the callback's result with it.
            const double variable = reinterpret_cast<const NeedleElement*>(elements[i].record)->source_var.var_value;
            ++report.checks;
            const std::string fault = broken(*p, value, variable);
            if (!fault.empty()) {
                report.fail(when + ": " + panel.label(static_cast<int>(gi)) + ": " + elements[i].label +
                            ": needle callback " + fault + "; its gauge promises " + p->what);
            }
        }
    }
}

long check_settled(const Panel& panel, SoakReport& report, const std::string& when)
{
    long checked = 0;
    for (size_t gi = 0; gi < panel.gauges().size(); ++gi) {
        const Gauge& g = *panel.gauges()[gi].gauge;
        const auto& elements = g.layout().elements;
        for (size_t i = 0; i < elements.size(); ++i) {
            // Every needle is checked here, with or without rules, since each is measured against
            // its own target.
            if (elements[i].type != element_kind_needle) continue;
            const ElementState& st = g.state(static_cast<int>(i));
            ++report.checks;
            // Counts the needles looked at, whether at rest or not.
            ++checked;
            // The margin only absorbs rounding; a needle still moving is normally much further
            // off.
            if (std::fabs(st.angle - st.target) > 1e-9) {
                report.fail(when + ": " + panel.label(static_cast<int>(gi)) + ": " + elements[i].label +
                            printed(": still at %.6g degrees toward %.6g after the values were held", st.angle,
                                    st.target));
            }
        }
    }
    return checked;
}

void check_frame(const Panel& panel, const SoakRules& rules, SoakReport& report, const std::string& when)
{
    // The order decides which lines survive once max_lines is reached: a gauge's fault is listed
    // ahead of the frame's other findings.
    check_faults(panel, report, when);
    for (const auto& o : rules.own) {
        if (o) o->check_frame(panel, report, when);
    }
    check_text_buffers(panel, report, when);
    check_needles(panel, rules, report, when);
}

int expected_area(const Panel& panel, int gauge, int x, int y)
{
    const MouseAreas& mouse = gauge_of(panel, gauge).mouse();
    const PixelSize size = panel.gauges()[gauge].background;
    // A box may reach past the background, but a pixel out there belongs to no area.
    if (!mouse.live || x < 0 || y < 0 || x >= size.cx || y >= size.cy) return -1;
    for (size_t i = 0; i < mouse.records.size(); ++i) {
        const MouseRect* r = mouse.records[i];
        const PixelBox& b = r->relative_box;
        // The right and bottom ends are exclusive: a box at x = 10, 5 wide, holds 10 to 14. In an
        // overlap the earlier record wins.
        if (r->rect_type == area_kind_child && (r->mouse_flags & mouse_condition_click) && x >= b.x && y >= b.y &&
            x < b.x + b.width && y < b.y + b.height) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Goes from coarse to fine: gauge, pixel, area, events. A wrong gauge or area returns at once,
// because the later tests would build on it and the gauge's own check would follow a click that
// went astray. A wrong pixel is only reported, as the area is worked out from where the click
// landed.
void check_click(const Panel& panel, const SoakRules& rules, const PanelClick& click, const ClickAim& aim,
                 const std::vector<KeyEvent>& sent, SoakReport& report, const std::string& when)
{
    const std::string click_when = when + ": " + panel.describe(click);
    const std::string who = click_when + ": ";
    // A lambda, so the text is built only for a line that needs it.
    auto events_text = [&] {
        std::string t;
        for (const KeyEvent& e : sent) t += (t.empty() ? "" : ", ") + describe(e);
        return t.empty() ? std::string("none") : t;
    };
    ++report.checks;
    if (click.gauge != aim.gauge) {
        report.fail(who + "aimed at " + panel.label(aim.gauge));
        return;
    }
    if (aim.gauge < 0) {
        ++report.checks;
        if (!sent.empty()) report.fail(who + "sent " + events_text());
        return;
    }
    const PanelGauge& g = panel.gauges()[aim.gauge];
    // Below 1:1 not every background pixel has a panel pixel of its own.
    if (g.scale >= 1.0) {
        ++report.checks;
        if (click.background_x != aim.x || click.background_y != aim.y) {
            report.fail(who + "aimed at background " + std::to_string(aim.x) + "," + std::to_string(aim.y));
        }
    }
    // Uses the pixel the click reported, not the one aimed at, since below 1:1 the two may differ.
    const int area = expected_area(panel, aim.gauge, click.background_x, click.background_y);
    ++report.checks;
    if (click.area != area) {
        report.fail(who + "expected area " + std::to_string(area));
        return;
    }
    GaugeSoak* own = static_cast<size_t>(aim.gauge) < rules.own.size() ? rules.own[aim.gauge].get() : nullptr;
    std::vector<KeyEvent> expected;
    // Turns false when an area has a mouse function and no rules can say what it sends; the events
    // are then not compared at all. In a gap it stays true with `expected` empty, so a click there
    // must send nothing.
    bool known = true;
    if (area >= 0) {
        const MouseRect* r = g.gauge->mouse().records[area];
        if (r->event_id) {
            expected.push_back({r->event_id, 0});
        } else {
            // A mouse function: what it sends, only the gauge's rules say.
            known = own && own->click(area, expected);
        }
    }
    if (known) {
        ++report.checks;
        // Order matters as well as ids and values. Unequal counts skip the loop, which keeps the
        // index within both lists.
        bool same = sent.size() == expected.size();
        for (size_t i = 0; same && i < sent.size(); ++i) {
            same = sent[i].id == expected[i].id && sent[i].value == expected[i].value;
        }
        if (!same) {
            std::string want;
            for (const KeyEvent& e : expected) want += (want.empty() ? "" : ", ") + describe(e);
            const std::string switches = own ? own->switches() : "";
            report.fail(who + "sent " + events_text() + ", expected " + (want.empty() ? "none" : want) +
                        (switches.empty() ? "" : " (switches now " + switches + ")"));
        }
    }
    // Runs last, after any own->click for this click, and even when the events did not match.
    if (own) own->check_after_click(panel, report, click_when);
}
