/*
 * Collects what the user does, and checks on what the panel shows, as steps tied to update
 * numbers, and writes them out as scenario text. An input is stamped with the number of updates so
 * far, a check or snapshot with one less, the last update done. Steps are therefore not stored in
 * time order; text() sorts them and converts update numbers to times through time_text().
 */
#include "view/recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/printed.h"
#include "panel/panel.h"
#include "panel/panel_uses.h"
#include "panel/vocabulary.h"

namespace {

// The shortest text of a number that reads back as the same double.
std::string exact(double v)
{
    // Tries more digits until the text reads back equal: 0.1 passes at six, 1234567 needs seven.
    // Seventeen digits are enough for any double.
    for (int digits = 6; digits < 17; ++digits) {
        const std::string t = printed("%.*g", digits, v);
        if (std::strtod(t.c_str(), nullptr) == v) return t;
    }
    return printed("%.17g", v);
}

std::string token_word(uint32_t token)
{
    const std::string d = describe_token(token);  // "airspeed_kt (61)" or "61"
    return d.substr(0, d.find(' '));
}

std::string failure_word(uint32_t key)
{
    const std::string d = describe_failure(key);
    return d.substr(0, d.find(' '));
}

}  // namespace

Recorder::Recorder(const Panel& panel, double rate) : panel_(panel), rate_(rate) {}

std::string Recorder::time_text(uint64_t update) const
{
    // Short, but landing on the same update: a step is due at an update
    // whose time it does not pass by more than a nanosecond.
    const double t = update / rate_;
    // At rate 3, update 1 is written 0.333, as rounding down still lies after update 0. Update 2
    // cannot be 0.667, which passes its time, and ends as 0.666666667, within the nanosecond.
    for (int digits = 3; digits < 17; ++digits) {
        const double read = std::strtod(printed("%.*g", digits, t).c_str(), nullptr);
        // Update 0 has none before it, and subtracting from the unsigned 0 would wrap, so a time
        // below zero stands in.
        const double before = update == 0 ? -1.0 : (update - 1) / rate_;
        if (read <= t + 1e-9 && read > before + 1e-9) return printed("%.*g", digits, t);
    }
    return printed("%.17g", t);
}

std::string Recorder::gauge_word(int gauge) const
{
    // The module's name when no other gauge comes from it, else the key.
    const auto& gauges = panel_.gauges();
    const std::string title = gauge_title(gauges[gauge]);
    const std::string module = title.substr(0, title.find('!'));
    int same = 0;
    for (const PanelGauge& g : gauges) {
        const std::string t = gauge_title(g);
        same += t.substr(0, t.find('!')) == module;
    }
    // The count includes the gauge itself, so 1 means the module is used once. A name with a space
    // would not read as one word, so the key is used then too.
    return same == 1 && module.find(' ') == std::string::npos ? module : gauges[gauge].line.key;
}

void Recorder::add(uint64_t update, const std::string& what)
{
    steps_.push_back({update, what});
}

// Names the gauge and area where it can, by the area's name or else its number, so the step does
// not depend on pixel positions. A click that hits no area keeps its coordinates.
void Recorder::click(uint64_t updates, int x, int y)
{
    const PanelClick c = panel_.locate(x, y);
    std::string what = printed("click %d, %d", x, y);
    if (c.gauge >= 0 && c.area >= 0) {
        const PanelGauge& g = panel_.gauges()[c.gauge];
        const AreaName* name = area_name_of(g.line.gauge, c.area);
        what = "click " + gauge_word(c.gauge) + " " + (name ? std::string(name->name) : "area " + std::to_string(c.area));
    }
    add(updates, what);
    last_input_ = updates, ++inputs_;
}

void Recorder::set(uint64_t updates, uint32_t token, double value)
{
    const std::string what = "set " + token_word(token) + " = " + exact(value);
    // Setting a token repeatedly within one update, as when dragging, keeps one step with the last
    // value. The search goes back only while steps carry this update, and a replaced value does
    // not count as a new input.
    for (auto it = steps_.rbegin(); it != steps_.rend() && it->update == updates; ++it) {
        if (it->is_set && it->token == token) {
            it->what = what;
            return;
        }
    }
    steps_.push_back({updates, what, token, true});
    last_input_ = updates, ++inputs_;
}

void Recorder::failure(uint64_t updates, uint32_t key, bool on)
{
    add(updates, std::string(on ? "fail " : "repair ") + failure_word(key));
    last_input_ = updates, ++inputs_;
}

// Writes one check for each element that can be checked and returns how many were added. Before
// the first update, for an index out of range or for a gauge with a fault, it adds nothing and
// returns 0.
int Recorder::expect_shown(uint64_t updates, int gauge)
{
    if (updates == 0 || gauge < 0 || gauge >= static_cast<int>(panel_.gauges().size())) return 0;
    const PanelGauge& g = panel_.gauges()[gauge];
    if (!g.fault.empty()) return 0;
    const uint64_t at = updates - 1;
    const std::string who = gauge_word(gauge);
    const auto& looks = g.gauge->plotted();
    const auto& elements = g.gauge->layout().elements;
    int added = 0;
    for (size_t e = 0; e < looks.size() && e < elements.size(); ++e) {
        const ElementLook& look = looks[e];
        const std::string element = who + " element " + std::to_string(e);
        const uint32_t type = elements[e].type;
        if (look.hidden()) {
            // A hidden fixed image gets no check, just as a visible one falls through to the last
            // branch below.
            if (type != element_kind_fixed_image) add(at, "expect hidden " + element), ++added;
            continue;
        }
        if (type == element_kind_text) {
            // A comment character would cut the line short: such a text
            // cannot be written as an expectation.
            if (look.text.find_first_of("#;\r\n") != std::string::npos) continue;
            add(at, "expect text " + element + " = \"" + look.text + "\"");
        } else if (type == element_kind_needle) {
            // The value comes from the gauge's state, not from the drawn look, and is compared
            // with a tolerance.
            add(at, "expect value " + element + " = " + exact(g.gauge->state(static_cast<int>(e)).value) +
                        " within 0.001");
        } else if (type == element_kind_icon) {
            add(at, "expect image " + element + " = " + std::to_string(look.image));
        } else {
            continue;
        }
        ++added;
    }
    return added;
}

std::string Recorder::snapshot(uint64_t updates)
{
    const std::string name = printed("shot%d", ++snapshots_);
    add(updates == 0 ? 0 : updates - 1, "snapshot " + name);
    return name;
}

std::string Recorder::text(uint64_t updates, const std::string& title) const
{
    std::string out = "title " + title + "\n" + "rate " + exact(rate_) + "\n";
    // Checks come after the inputs of the same update in a run, and a
    // step may not go back in time: in update order, inputs first.
    std::vector<Step> ordered = steps_;
    // A click after 5 updates is stamped 5, and a check taken right after it 4, so the check must
    // move ahead. Within one update the recorded order already has inputs first, which the stable
    // sort preserves.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Step& a, const Step& b) { return a.update < b.update; });
    uint64_t last = 0;
    for (const Step& s : ordered) {
        out += "at " + time_text(s.update) + "  " + s.what + "\n";
        last = s.update;
    }
    // Ends at the later of the last step and the last update done: after 100 updates that is 99,
    // or 100 if an input was just recorded, so that input still falls within the run.
    out += "end " + time_text(std::max<uint64_t>(last, updates == 0 ? 0 : updates - 1)) + "\n";
    return out;
}
