// A scenario against the panel it runs on, before it runs: what it names
// must be there, and what it sets or expects should be used by some gauge.
#include <algorithm>
#include <cctype>

#include "base/error.h"
#include "base/error_line.h"
#include "runtime/element_kinds.h"
#include "panel/area_overlay.h"
#include "panel/panel_uses.h"
#include "scenario/scenario_run.h"
#include "panel/vocabulary.h"

namespace {

std::string lower(std::string s)
{
    // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Takes the title up to the first exclamation mark, so mymodule!speed gives mymodule. A title
// without one is returned whole.
std::string module_stem(const PanelGauge& g)
{
    const std::string title = gauge_title(g);
    return title.substr(0, title.find('!'));
}

// A needle answers for both its value and its angle. hidden and shown apply to any element, which
// ~0u stands for; callers must test for it before comparing types.
uint32_t kind_of(Shown shown)
{
    switch (shown) {
    case Shown::text: return element_kind_text;
    case Shown::value:
    case Shown::angle: return element_kind_needle;
    case Shown::image: return element_kind_icon;
    default: return ~0u;  // any
    }
}

// What a scenario calls an element of that kind, or any element.
const char* kind_word(uint32_t kind)
{
    const ElementKind* k = element_kind(kind);
    return k ? k->noun : "element";
}

}  // namespace

namespace {

// The gauge a step names, by key, module or gauge name; throws HostError.
int find_gauge(const Panel& panel, const Scenario& sc, const ScenarioStep& s)
{
    const auto bad = [&](const std::string& what) { return HostError(sc.where(s.line) + ": " + what); };
    std::vector<int> found;
    for (size_t i = 0; i < panel.gauges().size(); ++i) {
        const PanelGauge& g = panel.gauges()[i];
        const std::string ref = lower(s.gauge_ref);
        // Case is ignored on both sides. The three tests are joined into one, so a gauge that
        // matches by key and by name is still found once.
        if (lower(g.line.key) == ref || lower(module_stem(g)) == ref || lower(g.line.gauge) == ref) {
            found.push_back(static_cast<int>(i));
        }
    }
    if (found.empty()) {
        std::string keys;
        for (const PanelGauge& g : panel.gauges()) keys += (keys.empty() ? "" : ", ") + g.line.key + " " + module_stem(g);
        throw bad("no gauge " + quote_input(s.gauge_ref) + " on the panel (" + keys + ")");
    }
    // Two gauges from one module both match the module's name, and picking the first would quietly
    // test the wrong one.
    if (found.size() > 1) throw bad(quote_input(s.gauge_ref) + " names more than one gauge; use its key in the panel file");
    return found[0];
}

}  // namespace

// Turns a click by name into a panel pixel. An area name is first changed into its area number,
// then the gauge's areas are searched by number or by event. x, y and gauge are set only when an
// area is found; otherwise a HostError is thrown.
void find_area(const Panel& panel, const Scenario& sc, ScenarioStep& s)
{
    const auto bad = [&](const std::string& what) { return HostError(sc.where(s.line) + ": " + what); };
    const int gi = find_gauge(panel, sc, s);
    const PanelGauge& g = panel.gauges()[gi];
    if (!s.area_name.empty()) {
        const AreaName* named = find_area_name(g.gauge->name(), s.area_name);
        if (!named) {
            std::string names;
            for (const AreaName& a : area_names()) {
                if (a.gauge == g.gauge->name()) names += std::string(names.empty() ? "" : ", ") + a.name;
            }
            throw bad(g.line.key + " has no mouse area named " + quote_input(s.area_name) +
                      (names.empty() ? " (it has no named areas)" : " (its areas: " + names + ")"));
        }
        // From here a named area is handled just like area N, including in the message when it is
        // not found.
        s.element = named->area;
    }
    const GaugeUses uses = uses_of(*g.gauge, gauge_title(g));
    // Read in step with uses.areas below, so box i must belong to area i.
    const std::vector<OverlayBox> boxes = area_boxes(uses, g.gauge->name(), g.line.key, g.x, g.y, g.scale);
    for (size_t i = 0; i < uses.areas.size(); ++i) {
        const AreaUse& a = uses.areas[i];
        // An element of -1 means the click named an event. Areas with a mouse function are then
        // passed over, so they can be reached only by number or name.
        const bool wanted = s.element >= 0 ? a.record == s.element : !a.function && a.event == s.token;
        const Box& b = boxes[i].box;
        // An area without pixels cannot be clicked, so the search goes on to a later one that also
        // fits.
        if (!wanted || b.empty()) continue;
        // x1 and y1 lie one past the last pixel, hence the -1. A box from 10 to 20 covers pixels
        // 10 to 19 and gives (10 + 20 - 1) / 2 = 14.
        s.x = (b.x0 + b.x1 - 1) / 2;
        s.y = (b.y0 + b.y1 - 1) / 2;
        s.gauge = gi;
        return;
    }
    if (s.element >= 0) throw bad(g.line.key + " has no mouse area " + std::to_string(s.element) + " (see panelhost inspect)");
    throw bad("no mouse area of " + g.line.key + " sends " + spoken_event(s.written, s.token) +
              " (an area with a mouse function is clicked as area N)");
}

// Fills s.gauge and s.element; throws a HostError naming what is missing.
void find_element(const Panel& panel, const Scenario& sc, ScenarioStep& s)
{
    const auto bad = [&](const std::string& what) { return HostError(sc.where(s.line) + ": " + what); };
    s.gauge = find_gauge(panel, sc, s);
    const PanelGauge& g = panel.gauges()[s.gauge];
    const GaugeLayout& layout = g.gauge->layout();
    const uint32_t kind = kind_of(s.shown);
    const std::string what = std::string(kind_word(kind));
    // An element given by number is only checked, for range and then for kind; the number itself
    // stays as written.
    if (s.element >= 0) {
        if (s.element >= static_cast<int>(layout.elements.size())) {
            throw bad(g.line.key + " has no element " + std::to_string(s.element) + " (it has " +
                      std::to_string(layout.elements.size()) + ", see panelhost inspect)");
        }
        const uint32_t type = layout.elements[s.element].type;
        if (kind != ~0u && type != kind) {
            throw bad(g.line.key + " element " + std::to_string(s.element) + " is a " + element_kind_name(type) +
                      ", not a " + what);
        }
        return;
    }
    // By the token it reads: the first variable first, then the others.
    std::vector<int> matches;
    // The second pass runs only if the first found nothing. If one needle has the token as its
    // first variable and another has it as its second, the first needle is chosen and there is no
    // clash.
    for (int pass = 0; pass < 2 && matches.empty(); ++pass) {
        for (size_t i = 0; i < layout.elements.size(); ++i) {
            const ElementInfo& info = layout.elements[i];
            if (kind != ~0u && info.type != kind) continue;
            const std::vector<uint32_t> t = element_tokens(info.record);
            const bool reads = pass == 0 ? !t.empty() && t[0] == s.token
                                         : std::find(t.begin(), t.end(), s.token) != t.end();
            if (reads) matches.push_back(static_cast<int>(i));
        }
    }
    const std::string token = spoken_token(s.element_ref, s.token);
    if (matches.empty()) throw bad("no " + what + " of " + g.line.key + " reads " + token);
    // The step has to mean one element, so several matches are a fault, and the message gives two
    // numbers to choose from.
    if (matches.size() > 1) {
        throw bad(std::to_string(matches.size()) + " " + what + "s of " + g.line.key + " read " + token +
                  " (elements " + std::to_string(matches[0]) + " and " + std::to_string(matches[1]) +
                  "); write element N");
    }
    s.element = matches[0];
}

// Checks each step and completes it in place: named clicks get their pixel, shown and picture
// expectations their gauge and element. What cannot be found is an error, gathered across the
// steps and raised at the end; a token, key or event that no gauge uses is only a warning. Call it
// before the run, which needs the fields filled in here.
void check_scenario(const Panel& panel, const PanelUses& uses, Scenario& sc, std::vector<std::string>& warnings)
{
    FileErrors errors;
    auto warn = [&](const ScenarioStep& s, const std::string& what) {
        warnings.push_back(sc.where(s.line) + ": warning: " + what);
    };
    for (ScenarioStep& s : sc.steps) {
        switch (s.kind) {
        case StepKind::click:
            if (!s.gauge_ref.empty()) {
                try {
                    find_area(panel, sc, s);
                } catch (const HostError& e) {
                    errors.add(e.what());
                }
                break;
            }
            // Pixels count from 0, so on a panel 800 wide 799 is the last valid x and 800 is off
            // it.
            if (s.x < 0 || s.y < 0 || s.x >= panel.width() || s.y >= panel.height()) {
                errors.add(sc.where(s.line) + ": click " + std::to_string(s.x) + "," + std::to_string(s.y) +
                           " lies off the panel of " + std::to_string(panel.width()) + " x " +
                           std::to_string(panel.height()) + " pixels");
            }
            break;
        case StepKind::set:
        case StepKind::ramp:
        case StepKind::expect_value:
            // Only a warning, because the variable can still be set and compared without a gauge
            // that reads it.
            if (uses.readers(s.token).empty()) warn(s, spoken_token(s.written, s.token) + ": no gauge on the panel reads it");
            break;
        case StepKind::fail:
        case StepKind::repair:
            if (uses.listers(s.token).empty()) {
                warn(s, "failure key " + spoken_failure(s.written, s.token) + ": no gauge on the panel lists it");
            }
            break;
        case StepKind::expect_event:
            if (uses.senders(s.token).empty()) {
                warn(s, "event " + spoken_event(s.written, s.token) + ": no gauge on the panel sends it");
            }
            break;
        case StepKind::expect_picture:
            // The parser has already marked this step as the whole panel, so there is no gauge to
            // look up.
            if (s.gauge == -2) break;
            try {
                s.gauge = find_gauge(panel, sc, s);
            } catch (const HostError& e) {
                errors.add(e.what());
            }
            break;
        case StepKind::expect_shown:
            try {
                find_element(panel, sc, s);
            } catch (const HostError& e) {
                errors.add(e.what());
            }
            break;
        // Snapshots and expect no event name nothing on the panel, so there is nothing to check.
        default:
            break;
        }
    }
    errors.raise();
}
