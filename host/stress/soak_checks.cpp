#include "soak_checks.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gauge.h"
#include "panel.h"

namespace {

const char* mode_name(int mode)
{
    return mode == DmeModel::kts ? "KTS" : mode == DmeModel::min ? "MIN" : "OFF";
}

// The nth element of that kind (and resource id, unless 0) in draw order.
int find_element(const Gauge& g, uint32_t type, uint32_t resource_id, int nth = 0)
{
    const auto& elements = g.layout().elements;
    for (size_t i = 0; i < elements.size(); ++i) {
        const ElementHeader* e = elements[i].record;
        if (e->element_type == type && (resource_id == 0 || e->resource_id == resource_id) && nth-- == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const Gauge& gauge_of(const Panel& panel, int index)
{
    return *panel.gauges()[index].gauge;
}

bool shown(const Panel& panel, int gauge, int element)
{
    return (gauge_of(panel, gauge).layout().elements[element].record->image_flags & image_flag_hidden) == 0;
}

const char* shown_word(bool shown)
{
    return shown ? "shown" : "hidden";
}

// Both tests of the gauge's rule: a NaN counts as zero.
bool zero_or_nan(double v)
{
    return v == 0.0 || std::isnan(v);
}

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

}  // namespace

uint32_t DmeModel::click(int area)
{
    switch (area) {
    case dme_area_mode:
        mode = mode == min ? kts : min;
        return hold ? dme_event_hold : dme_event_normal;
    case dme_area_off:
        mode = off;
        return 0;
    case dme_area_hold:
        hold = !hold;
        if (!hold) return 0;
        return mode != off ? dme_event_hold : dme_event_normal;
    default:
        return 0;
    }
}

std::string DmeModel::describe() const
{
    return std::string(mode_name(mode)) + ", " + (hold ? "HOLD" : "NORM");
}

void SoakReport::fail(const std::string& line)
{
    ++failures;
    if (lines.size() < max_lines) lines.push_back(line);
}

SoakElements find_soak_elements(const Panel& panel, std::vector<std::string>& problems)
{
    SoakElements el;
    for (size_t i = 0; i < panel.gauges().size(); ++i) {
        const Gauge& g = *panel.gauges()[i].gauge;
        const int index = static_cast<int>(i);
        auto need = [&](int& slot, int found, const char* what) {
            slot = found;
            if (found < 0) problems.push_back(panel.label(index) + ": has no " + what);
        };
        if (g.name() == "Velden DME 1") {
            el.dme = index;
            need(el.dme_kts, find_element(g, element_type_icon, 0x2000), "KTS knob (icon 0x2000)");
            need(el.dme_off, find_element(g, element_type_icon, 0x2003), "OFF knob (icon 0x2003)");
            need(el.dme_hold, find_element(g, element_type_icon, 0x2006), "HOLD knob (icon 0x2006)");
            need(el.dme_distance, find_element(g, element_type_string, 0, 0), "distance readout");
            need(el.dme_speed, find_element(g, element_type_string, 0, 1), "speed/time readout");
            const auto& records = g.mouse().records;
            if (records.size() <= dme_area_hold) {
                problems.push_back(panel.label(index) + ": has no mode, OFF and HOLD/NORM mouse areas");
            } else {
                for (int a : {dme_area_mode, dme_area_off, dme_area_hold}) {
                    if (records[a]->rect_type != rect_type_child || !records[a]->mouse_function) {
                        problems.push_back(panel.label(index) + ": mouse record " + std::to_string(a) +
                                           " is not a child with a mouse function");
                    }
                }
            }
        } else if (g.name() == "greythorn") {
            el.flaps = index;
            need(el.flaps_dial, find_element(g, element_type_static_image, 0x1200), "dial image (0x1200)");
            need(el.flaps_first, find_element(g, element_type_needle, 0x1400, 0), "first needle (0x1400)");
            need(el.flaps_second, find_element(g, element_type_needle, 0x1400, 1), "second needle (0x1400)");
        } else if (g.name() == "kestle") {
            el.autopilot = index;
            need(el.trim_down, find_element(g, element_type_icon, 0x2500), "TRIM DN lamp (icon 0x2500)");
            need(el.trim_up, find_element(g, element_type_icon, 0x2600), "TRIM UP lamp (icon 0x2600)");
        } else if (g.name() == "hasketon") {
            el.nav = index;
            need(el.nav_switch, find_element(g, element_type_icon, 0x1500), "switch picture (icon 0x1500)");
        }
    }
    return el;
}

std::string describe_checks(const Panel& panel, const SoakElements& el)
{
    std::string text;
    auto add = [&](int gauge, const char* what) {
        if (gauge < 0) return;
        text += std::string(text.empty() ? "" : ", ") + what + " (" + panel.gauges()[gauge].line.key + ")";
    };
    add(el.dme, "DME knobs and OFF readouts");
    add(el.flaps, "one flaps needle");
    add(el.autopilot, "trim lamps");
    add(el.nav, "NAV/GPS picture");
    size_t strings = 0, needles = 0;
    for (const PanelGauge& g : panel.gauges()) {
        for (const ElementInfo& e : g.gauge->layout().elements) {
            strings += e.type == element_type_string;
            needles += e.type == element_type_needle;
        }
    }
    return text + (text.empty() ? "" : ", ") + "text buffers (" + std::to_string(strings) + " readouts), needles (" +
           std::to_string(needles) + ") on their scales, no faults";
}

UpdateInputs inputs_now(Panel& panel)
{
    Variables& v = panel.variables();
    return {v.get(token_flaps_enable_a), v.get(token_flaps_enable_b), v.get(token_nav_gps)};
}

void check_dme_knobs(const Panel& panel, const SoakElements& el, const DmeModel& dme, SoakReport& report,
                     const std::string& when)
{
    if (el.dme < 0 || el.dme_kts < 0 || el.dme_off < 0 || el.dme_hold < 0) return;
    const struct {
        const char* name;
        int element;
        bool expected;
    } knobs[] = {
        {"KTS", el.dme_kts, dme.mode == DmeModel::kts},
        {"OFF", el.dme_off, dme.mode == DmeModel::off},
        {"HOLD", el.dme_hold, dme.hold},
    };
    for (const auto& k : knobs) {
        ++report.checks;
        const bool is = shown(panel, el.dme, k.element);
        if (is != k.expected) {
            report.fail(when + ": " + panel.label(el.dme) + ": " + k.name + " knob " + shown_word(is) +
                        ", expected " + shown_word(k.expected) + " with the switches at " + dme.describe());
        }
    }
}

void check_dme_readouts(const Panel& panel, const SoakElements& el, const DmeModel& dme, SoakReport& report,
                        const std::string& when)
{
    if (el.dme < 0 || dme.mode != DmeModel::off) return;
    for (int e : {el.dme_distance, el.dme_speed}) {
        if (e < 0) continue;
        ++report.checks;
        const std::string& text = gauge_of(panel, el.dme).state(e).shown_text;
        if (!text.empty()) {
            report.fail(when + ": " + panel.label(el.dme) + ": " + gauge_of(panel, el.dme).layout().elements[e].label +
                        " shows \"" + text + "\" with the mode switch at OFF");
        }
    }
}

void check_flaps(const Panel& panel, const SoakElements& el, const UpdateInputs& in, SoakReport& report,
                 const std::string& when)
{
    if (el.flaps < 0 || el.flaps_dial < 0 || el.flaps_first < 0 || el.flaps_second < 0) return;
    const bool enabled = !zero_or_nan(in.enable_a) && !zero_or_nan(in.enable_b);
    const bool first = shown(panel, el.flaps, el.flaps_first);
    const bool second = shown(panel, el.flaps, el.flaps_second);
    const bool dial = shown(panel, el.flaps, el.flaps_dial);
    const std::string inputs = " (0x0A = " + number(in.enable_a) + ", 0x301 = " + number(in.enable_b) + ")";
    report.checks += 2;
    if (first == second || first != enabled) {
        report.fail(when + ": " + panel.label(el.flaps) + ": first needle " + shown_word(first) + ", second " +
                    shown_word(second) + "; expected only the " + (enabled ? "first" : "second") + inputs);
    }
    if (dial != enabled) {
        report.fail(when + ": " + panel.label(el.flaps) + ": dial image " + shown_word(dial) + ", expected " +
                    shown_word(enabled) + inputs);
    }
}

void check_trim_lamps(const Panel& panel, const SoakElements& el, SoakReport& report, const std::string& when)
{
    if (el.autopilot < 0 || el.trim_down < 0 || el.trim_up < 0) return;
    const Gauge& g = gauge_of(panel, el.autopilot);
    ++report.checks;
    if (g.icon_image(el.trim_down) != 0 && g.icon_image(el.trim_up) != 0) {
        report.fail(when + ": " + panel.label(el.autopilot) + ": TRIM DN and TRIM UP lit together (lamp values " +
                    number(g.state(el.trim_down).value) + " and " + number(g.state(el.trim_up).value) + ")");
    }
}

void check_nav_gps(const Panel& panel, const SoakElements& el, const UpdateInputs& in, SoakReport& report,
                   const std::string& when)
{
    if (el.nav < 0 || el.nav_switch < 0) return;
    const int expected = zero_or_nan(in.nav_source) ? 1 : 0;
    const int image = gauge_of(panel, el.nav).icon_image(el.nav_switch);
    ++report.checks;
    if (image != expected) {
        report.fail(when + ": " + panel.label(el.nav) + ": switch shows image " + std::to_string(image) + " (" +
                    (image ? "NAV" : "GPS") + ") with 848 = " + number(in.nav_source) + ", expected image " +
                    std::to_string(expected));
    }
}

void check_text_buffers(const Panel& panel, SoakReport& report, const std::string& when)
{
    for (size_t gi = 0; gi < panel.gauges().size(); ++gi) {
        const Gauge& g = *panel.gauges()[gi].gauge;
        const auto& elements = g.layout().elements;
        for (size_t i = 0; i < elements.size(); ++i) {
            if (elements[i].type != element_type_string) continue;
            const auto* s = reinterpret_cast<const StringElement*>(elements[i].record);
            const ElementState& st = g.state(static_cast<int>(i));
            const size_t room = s->char_count + 1;
            const std::string who = when + ": " + panel.label(static_cast<int>(gi)) + ": " + elements[i].label + ": ";
            ++report.checks;
            if (s->text_buffer != st.text.data() || st.text.size() != room + text_guard_size) {
                report.fail(who + "text_buffer is not the host's buffer of " + std::to_string(room) + " bytes");
                continue;
            }
            const void* nul = std::memchr(st.text.data(), 0, room);
            if (!nul) {
                report.fail(who + "text without a NUL in its " + std::to_string(room) + " bytes");
                continue;
            }
            for (size_t k = room; k < st.text.size(); ++k) {
                if (st.text[k] != text_guard_byte) {
                    report.fail(who + "byte " + std::to_string(k) + " past the buffer of " + std::to_string(room) +
                                " bytes was written");
                    break;
                }
            }
            if (s->update_cb && st.shown_text != st.text.data()) {
                report.fail(who + "shows \"" + st.shown_text + "\" but its buffer holds \"" + st.text.data() + "\"");
            }
        }
    }
}

void check_needles(const Panel& panel, SoakReport& report, const std::string& when)
{
    for (size_t gi = 0; gi < panel.gauges().size(); ++gi) {
        const Gauge& g = *panel.gauges()[gi].gauge;
        const auto& elements = g.layout().elements;
        for (size_t i = 0; i < elements.size(); ++i) {
            if (elements[i].type != element_type_needle) continue;
            const ElementState& st = g.state(static_cast<int>(i));
            const auto& angles = st.calibration.angles;
            if (angles.empty()) continue;
            double low = angles[0], high = angles[0];
            for (double a : angles) {
                low = std::fmin(low, a);
                high = std::fmax(high, a);
            }
            ++report.checks;
            const double slack = 1e-9;
            if (!(st.angle >= low - slack && st.angle <= high + slack && st.target >= low - slack &&
                  st.target <= high + slack)) {
                report.fail(when + ": " + panel.label(static_cast<int>(gi)) + ": " + elements[i].label + ": angle " +
                            number(st.angle) + " toward " + number(st.target) + " lies off its scale of " +
                            number(low) + " to " + number(high) + " degrees (value " + number(st.value) + ")");
            }
        }
    }
}

void check_frame(const Panel& panel, const SoakElements& el, const DmeModel& dme, const UpdateInputs& in,
                 SoakReport& report, const std::string& when)
{
    for (size_t gi = 0; gi < panel.gauges().size(); ++gi) {
        const Gauge& g = *panel.gauges()[gi].gauge;
        ++report.checks;
        if (g.failed()) report.fail(when + ": " + panel.label(static_cast<int>(gi)) + ": " + g.error());
    }
    check_dme_knobs(panel, el, dme, report, when);
    check_dme_readouts(panel, el, dme, report, when);
    check_flaps(panel, el, in, report, when);
    check_trim_lamps(panel, el, report, when);
    check_nav_gps(panel, el, in, report, when);
    check_text_buffers(panel, report, when);
    check_needles(panel, report, when);
}

int expected_area(const Panel& panel, int gauge, int x, int y)
{
    const MouseAreas& mouse = gauge_of(panel, gauge).mouse();
    const PixelSize size = panel.gauges()[gauge].background;
    if (!mouse.live || x < 0 || y < 0 || x >= size.cx || y >= size.cy) return -1;
    for (size_t i = 0; i < mouse.records.size(); ++i) {
        const MouseRect* r = mouse.records[i];
        const PixelBox& b = r->relative_box;
        if (r->rect_type == rect_type_child && (r->mouse_flags & mouse_condition_click) && x >= b.x && y >= b.y &&
            x < b.x + b.width && y < b.y + b.height) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void check_click(const Panel& panel, const SoakElements& el, const PanelClick& click, const ClickAim& aim,
                 const std::vector<KeyEvent>& sent, DmeModel& dme, SoakReport& report, const std::string& when)
{
    const std::string click_when = when + ": " + panel.describe(click);
    const std::string who = click_when + ": ";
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
    const int area = expected_area(panel, aim.gauge, click.background_x, click.background_y);
    ++report.checks;
    if (click.area != area) {
        report.fail(who + "expected area " + std::to_string(area));
        return;
    }
    std::vector<KeyEvent> expected;
    bool known = true;
    if (area >= 0) {
        const MouseRect* r = g.gauge->mouse().records[area];
        if (r->event_id) {
            expected.push_back({r->event_id, 0});
        } else if (aim.gauge == el.dme) {
            if (const uint32_t id = dme.click(area)) expected.push_back({id, 0});
        } else {
            known = false;  // another gauge's mouse function: its events are its own
        }
    }
    if (known) {
        ++report.checks;
        bool same = sent.size() == expected.size();
        for (size_t i = 0; same && i < sent.size(); ++i) {
            same = sent[i].id == expected[i].id && sent[i].value == expected[i].value;
        }
        if (!same) {
            std::string want;
            for (const KeyEvent& e : expected) want += (want.empty() ? "" : ", ") + describe(e);
            report.fail(who + "sent " + events_text() + ", expected " + (want.empty() ? "none" : want) +
                        (aim.gauge == el.dme ? " (switches now " + dme.describe() + ")" : ""));
        }
    }
    if (aim.gauge == el.dme) check_dme_knobs(panel, el, dme, report, click_when);
}
