// bellhurst, the DME. Fuzz: both readouts return their input; at OFF they
// are blank; the distance prints whole miles and tenths, both truncated
// ("%2d.%1d", cut to four) and remembers the whole miles; the speed prints
// knots ("%3d") at KTS, and at MIN the minutes to the station from the
// remembered miles, taken as unsigned 32-bit ("---" below one knot). The
// three switch positions are entered through the mouse areas.
// Soak: the KTS, OFF and HOLD knob pictures follow the mode and hold
// switches, the readouts are blank at OFF, and the mode and hold switches
// send DME normal or hold as the switches stand.
#include "rules/bellhurst.h"

#include "runtime/gauge.h"
#include "stress/gauge_rules.h"
#include "panel/panel.h"
#include "rules/rule_helpers.h"
#include "panel/simulator.h"

namespace {

enum : int { phase_off = 0, phase_min = 1, phase_kts = 2 };  // the fuzz phases, in order

void dme_distance(double miles, OracleState& s, Expected& out)
{
    pass_through(miles, out);
    const int32_t whole = whole_32(miles);
    // Tenths of the product as a double, held at ten times the ends of the
    // whole miles, so a held distance shows tenth 0.
    const double product = miles * 10.0;
    const int64_t tenths = truncated_within(product, 10 * int64_t{INT32_MIN}, 10 * int64_t{INT32_MAX});
    const int tenth = static_cast<int>(tenths - 10 * int64_t{whole});
    s.remembered = whole;
    expect_text(out, s.phase == phase_off ? std::string() : cut(formatted("%2d.%1d", whole, tenth), 4));
}

void dme_speed_time(double speed, OracleState& s, Expected& out)
{
    pass_through(speed, out);
    const int32_t knots = whole_32(speed);
    switch (s.phase) {
    case phase_kts:
        expect_text(out, cut(formatted("%3d", knots), 3));
        break;
    case phase_min:
        out.context = "after whole miles " + std::to_string(s.remembered);
        if (knots == 0) {
            expect_text(out, "---");
        } else {
            const uint32_t minutes =
                static_cast<uint32_t>(s.remembered) * 60u / static_cast<uint32_t>(knots) % 60u;
            expect_text(out, formatted("%3d", static_cast<int>(minutes)));
        }
        break;
    default:
        expect_text(out, "");
    }
}

// Background pixels in the mouse areas: the mode switch steps OFF, MIN,
// KTS; OFF has its own.
const PixelPoint mode_click = {148, 162};
const PixelPoint off_click = {148, 181};

const char* mode_name(int mode)
{
    return mode == DmeModel::kts ? "KTS" : mode == DmeModel::min ? "MIN" : "OFF";
}

std::unique_ptr<GaugeSoak> make_soak(const Panel& panel, int gauge, std::vector<std::string>& problems)
{
    return std::make_unique<DmeSoak>(panel, gauge, problems);
}

}  // namespace

uint32_t DmeModel::click(int area)
{
    switch (area) {
    case dme_area_mode:
        mode = mode == min ? kts : min;
        return hold ? event_dme_hold : event_dme_normal;
    case dme_area_off:
        mode = off;
        return 0;
    case dme_area_hold:
        hold = !hold;
        if (!hold) return 0;
        return mode != off ? event_dme_hold : event_dme_normal;
    default:
        return 0;
    }
}

std::string DmeModel::describe() const
{
    return std::string(mode_name(mode)) + ", " + (hold ? "HOLD" : "NORM");
}

DmeSoak::DmeSoak(const Panel& panel, int gauge, std::vector<std::string>& problems) : gauge(gauge)
{
    const Gauge& g = gauge_of(panel, gauge);
    auto need = [&](int& slot, int found, const char* what) {
        slot = found;
        if (found < 0) problems.push_back(panel.label(gauge) + ": has no " + what);
    };
    need(kts, find_element(g, element_kind_icon, 0x2000), "KTS knob (icon 0x2000)");
    need(off, find_element(g, element_kind_icon, 0x2003), "OFF knob (icon 0x2003)");
    need(hold, find_element(g, element_kind_icon, 0x2006), "HOLD knob (icon 0x2006)");
    need(distance, find_element(g, element_kind_text, 0, 0), "distance readout");
    need(speed, find_element(g, element_kind_text, 0, 1), "speed/time readout");
    const auto& records = g.mouse().records;
    if (records.size() <= dme_area_hold) {
        problems.push_back(panel.label(gauge) + ": has no mode, OFF and HOLD/NORM mouse areas");
        return;
    }
    for (int a : {dme_area_mode, dme_area_off, dme_area_hold}) {
        if (records[a]->rect_type != area_kind_child || !records[a]->mouse_function) {
            problems.push_back(panel.label(gauge) + ": mouse record " + std::to_string(a) +
                               " is not a child with a mouse function");
        }
    }
}

void DmeSoak::check_knobs(const Panel& panel, SoakReport& report, const std::string& when) const
{
    if (kts < 0 || off < 0 || hold < 0) return;
    const struct {
        const char* name;
        int element;
        bool expected;
    } knobs[] = {
        {"KTS", kts, model.mode == DmeModel::kts},
        {"OFF", off, model.mode == DmeModel::off},
        {"HOLD", hold, model.hold},
    };
    for (const auto& k : knobs) {
        ++report.checks;
        const bool is = element_shown(panel, gauge, k.element);
        if (is != k.expected) {
            report.fail(when + ": " + panel.label(gauge) + ": " + k.name + " knob " + shown_word(is) + ", expected " +
                        shown_word(k.expected) + " with the switches at " + model.describe());
        }
    }
}

void DmeSoak::check_readouts(const Panel& panel, SoakReport& report, const std::string& when) const
{
    if (model.mode != DmeModel::off) return;
    for (int e : {distance, speed}) {
        if (e < 0) continue;
        ++report.checks;
        const std::string& text = gauge_of(panel, gauge).state(e).shown_text;
        if (!text.empty()) {
            report.fail(when + ": " + panel.label(gauge) + ": " + gauge_of(panel, gauge).layout().elements[e].label +
                        " shows \"" + text + "\" with the mode switch at OFF");
        }
    }
}

void DmeSoak::check_frame(const Panel& panel, SoakReport& report, const std::string& when)
{
    check_knobs(panel, report, when);
    check_readouts(panel, report, when);
}

bool DmeSoak::click(int area, std::vector<KeyEvent>& expected)
{
    if (const uint32_t id = model.click(area)) expected.push_back({id, 0});
    return true;
}

void DmeSoak::check_after_click(const Panel& panel, SoakReport& report, const std::string& when)
{
    check_knobs(panel, report, when);
}

GaugeRules bellhurst_rules()
{
    return {
        .gauge_name = "Velden DME 1",
        .phases = {{.name = "OFF", .clicks = {off_click}},
                   {.name = "MIN", .clicks = {off_click, mode_click}},
                   {.name = "KTS", .clicks = {off_click, mode_click, mode_click}}},
        .callbacks = {{.what = "distance readout", .element_type = element_kind_text, .token = token_dme_distance,
                       .expect = dme_distance},
                      {.what = "speed/time readout", .element_type = element_kind_text, .token = token_dme_speed,
                       .expect = dme_speed_time}},
        .edges = {
            0.04, 0.05, 0.1, 0.9, 0.95, 0.96, 2.3, 8.2, 9.96, 9.99,  // tenths about to carry
            45.8, 59.0, 60.0, 61.0, 99.9, 99.95, 99.99, 180.9, 200.0, 999.99,
            71582788.0, 71582789.0,      // 2^32 / 60: where whole miles times 60 wraps
            214748364.0, 214748365.0,    // 2^31 / 10: where tenths leave 32 bits
            21474836470.0, 21474836480.0,  // ten times the 32-bit ends: where held tenths start
        },
        .soak = make_soak,
    };
}
