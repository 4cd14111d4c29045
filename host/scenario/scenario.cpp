/*
 * Turns scenario text into a Scenario, one meaningful line at a time. The line loop handles title,
 * rate and end itself, and for an at line reads the time, cuts out the command as written and
 * passes it to the command parser, which fills in the step. A fault is thrown as a HostError,
 * caught for that line and collected, so later lines are still read and the faults are raised
 * together at the end. Gauges and elements stay as names here, to be looked up later against a
 * panel.
 */
#include "scenario/scenario.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "base/input_file.h"
#include "base/error.h"
#include "base/error_line.h"
#include "base/text_lines.h"
#include "base/printed.h"
#include "runtime/variables.h"
#include "panel/vocabulary.h"

namespace {

std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// The whole text must be a number, so 5s fails, as do nan, inf, negative times and anything above
// 86400. The result is written before these checks, so use it only when the function returns true.
bool parse_seconds(const std::string& text, double& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return !errno && *end == 0 && std::isfinite(value) && value >= 0.0 && value <= 86400.0;
}

bool parse_pixel(const std::string& text, int& value)
{
    return parse_whole(text, -100000, 100000, value);
}

// The first member says whether the word is one of these; when it is false the second is only a
// filler. The word shown maps to Shown::visible.
std::pair<bool, Shown> shown_word(const std::string& w)
{
    if (w == "text") return {true, Shown::text};
    if (w == "value") return {true, Shown::value};
    if (w == "angle") return {true, Shown::angle};
    if (w == "image") return {true, Shown::image};
    if (w == "hidden") return {true, Shown::hidden};
    if (w == "shown") return {true, Shown::visible};
    return {false, Shown::text};
}

// Dots, slashes and spaces are refused, because the name has to serve as a file name and as a
// single word of the step.
bool valid_name(const std::string& name)
{
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    }
    return true;
}

}  // namespace

namespace {

// Reads one step's command and arguments into s; throws HostError via bad.
template <class Bad>
void parse_command(ScenarioStep& s, const Scenario& sc, Bad bad)
{
    std::string args = s.text;
    // Commas are blanked only in this copy, so click 520,60 splits into click, 520 and 60. s.text
    // keeps its commas for captions and expected text.
    for (char& c : args) if (c == ',') c = ' ';
    std::vector<std::string> a = words(args);
    const std::string& cmd = a[0];
    auto token = [&](const std::string& t, uint32_t& out) {
        // Kept before the token is read, so that later messages can quote the token as the
        // scenario spells it.
        s.written = t;
        if (!read_token(t, out)) {
            throw bad(unknown_token(t));
        }
    };
    auto value = [&](const std::string& t, double& out) {
        if (!parse_value(t, out)) throw bad("malformed value " + quote_input(t) + " (a decimal number)");
    };
    auto tolerance = [&](size_t at) {
        // The argument is the index where within would stand. For expect T = 120 within 0.5 that
        // is 4, and six words are needed; with just four words the tolerance stays at 0, an exact
        // match.
        if (a.size() == at) return;
        if (a.size() != at + 2 || a[at] != "within") throw bad("malformed expect (expected ... within TOLERANCE)");
        value(a[at + 1], s.tolerance);
        // Written as a negated test so that nan, which parse_value accepts, is refused too.
        if (!(s.tolerance >= 0.0)) throw bad("tolerance " + a[at + 1] + " is negative");
    };
    if (cmd == "set") {
        if (a.size() != 4 || a[2] != "=") throw bad("malformed set (expected set TOKEN = VALUE)");
        s.kind = StepKind::set;
        token(a[1], s.token);
        value(a[3], s.value);
    } else if (cmd == "ramp") {
        if (a.size() != 6 || a[2] != "to" || a[4] != "over") {
            throw bad("malformed ramp (expected ramp TOKEN to VALUE over SECONDS)");
        }
        s.kind = StepKind::ramp;
        token(a[1], s.token);
        value(a[3], s.value);
        // parse_seconds accepts 0, but a ramp needs time to run over, so 0 is refused separately.
        if (!parse_seconds(a[5], s.duration) || s.duration <= 0.0) {
            throw bad("malformed ramp time " + quote_input(a[5]) + " (expected seconds above 0)");
        }
    } else if (cmd == "click") {
        s.kind = StepKind::click;
        const char* form = "malformed click (expected click X, Y in panel pixels, click GAUGE EVENT, or click GAUGE "
                           "area N)";
        // Two pixel numbers are tried first and finish the step with gauge_ref empty. That
        // emptiness is how check_scenario tells a pixel click from a click by name.
        if (a.size() == 3 && parse_pixel(a[1], s.x) && parse_pixel(a[2], s.y)) return;
        // By name: the middle of the named area, of the area that sends the
        // event, or of area N.
        if (a.size() < 3 || std::isdigit(static_cast<unsigned char>(a[1][0])) || a[1][0] == '-') throw bad(form);
        // From here the click is by name, and its pixel is filled in by find_area. The step
        // carries one of three things: element for area N, area_name, or the event id in token.
        s.gauge_ref = a[1];
        if (a[2] == "area") {
            if (a.size() != 4 || !parse_whole(a[3], 0, 100000, s.element)) throw bad(form);
        } else {
            if (a.size() != 3) throw bad(form);
            s.written = a[2];
            // Area names are tried before event names, so a word that is both means the area.
            if (is_area_name(a[2])) {
                s.area_name = a[2];
            } else if (!read_event(a[2], s.token)) {
                throw bad("unknown event " + quote_input(a[2]) +
                          " (an area name or an event name from panelhost tokens, or a number)");
            }
        }
    } else if (cmd == "fail" || cmd == "repair") {
        if (a.size() != 2) throw bad("malformed " + cmd + " (expected " + cmd + " KEY)");
        s.kind = cmd == "fail" ? StepKind::fail : StepKind::repair;
        s.written = a[1];
        if (!read_failure_key(a[1], s.token)) {
            throw bad(unknown_failure(a[1]));
        }
        if (s.token == 0) throw bad("failure key 0 ends a failure list; keys start at 1");
    } else if (cmd == "expect" && a.size() >= 2 && shown_word(a[1]).first) {
        // expect WHAT GAUGE (element N | TOKEN) [= EXPECTED [within TOLERANCE]]
        s.kind = StepKind::expect_shown;
        s.shown = shown_word(a[1]).second;
        // hidden and shown are complete without an expected value, so for them nothing may follow
        // the element.
        const bool flag = s.shown == Shown::hidden || s.shown == Shown::visible;
        const std::string form = "expect " + a[1] + " GAUGE ELEMENT" + (flag ? "" : " = EXPECTED") +
                                 " (GAUGE its key in the panel file or its module, ELEMENT element N or the token "
                                 "it reads)";
        if (a.size() < 4 || a[3] == "=") throw bad("malformed expect (expected " + form + ")");
        s.gauge_ref = a[2];
        // Index of the first word after the element: 4 when a token names it, 5 for element N. In
        // expect value mymodule element 2 = 7 the equals sign is therefore a[5].
        size_t next = 4;
        if (a[3] == "element") {
            if (a.size() < 5 || !parse_whole(a[4], 0, 100000, s.element)) throw bad("malformed expect (expected " + form + ")");
            next = 5;
        } else {
            s.element_ref = a[3];
            uint32_t t;
            token(a[3], t);
            s.token = t;
        }
        if (flag) {
            if (a.size() != next) throw bad("malformed expect (expected " + form + ")");
            return;
        }
        if (a.size() < next + 2 || a[next] != "=") throw bad("malformed expect (expected " + form + ")");
        if (s.shown == Shown::text) {
            // The text is what follows '=' in the line as written, commas and all.
            std::string t = trim(s.text.substr(s.text.find('=') + 1));
            // The length test keeps a lone quote mark from counting as both the opening and the
            // closing one. With quotes, inner spaces at either end survive; without them the text
            // has been trimmed.
            if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
                s.expected_text = t.substr(1, t.size() - 2);
                s.exact_text = true;
            } else {
                s.expected_text = t;
            }
            return;
        }
        value(a[next + 1], s.value);
        if (s.shown == Shown::image) {
            // Comparing with the floor refuses fractions such as 1.5, and nan fails the first
            // comparison. No tolerance may follow, since image numbers are matched whole.
            if (a.size() != next + 2 || !(s.value >= 0 && s.value == std::floor(s.value))) {
                throw bad("malformed expect image (expected a whole image number from 0)");
            }
            return;
        }
        tolerance(next + 2);
    } else if (cmd == "expect" && a.size() >= 2 && a[1] == "picture") {
        // expect picture GAUGE|panel FILE [within LEVELS]
        const char* form = "malformed expect picture (expected expect picture GAUGE FILE [within LEVELS], GAUGE "
                           "a gauge or panel, LEVELS 0 to 255)";
        s.kind = StepKind::expect_picture;
        if ((a.size() != 4 && a.size() != 6) || (a.size() == 6 && a[4] != "within")) throw bad(form);
        s.gauge_ref = a[2];
        s.name = a[3];
        if (a.size() == 6) {
            int levels = 0;
            if (!parse_whole(a[5], 0, 255, levels)) throw bad(form);
            // For pictures the tolerance field holds channel levels, not a variable's units.
            s.tolerance = levels;
        }
        // -2 stands for the whole panel and tells check_scenario to skip the gauge lookup. Only
        // the lower-case word panel does this; other spellings are looked up as gauges.
        if (s.gauge_ref == "panel") s.gauge = -2;
    } else if (cmd == "expect") {
        if (a.size() == 3 && a[1] == "no" && a[2] == "event") {
            s.kind = StepKind::expect_no_event;
        } else if (a.size() == 3 && a[1] == "event") {
            s.kind = StepKind::expect_event;
            s.written = a[2];
            if (!read_event(a[2], s.token)) {
                throw bad(unknown_event(a[2]));
            }
        } else if ((a.size() == 4 || a.size() == 6) && a[2] == "=") {
            s.kind = StepKind::expect_value;
            token(a[1], s.token);
            value(a[3], s.value);
            tolerance(4);
        } else {
            throw bad("malformed expect (expected expect event ID, expect no event, expect TOKEN = VALUE "
                      "[within TOLERANCE], expect text|value|angle|image|hidden|shown GAUGE ELEMENT ..., or expect picture GAUGE FILE)");
        }
    } else if (cmd == "snapshot") {
        if (a.size() < 2 || !valid_name(a[1])) {
            throw bad("malformed snapshot (expected snapshot NAME [CAPTION], NAME of letters, digits, _ and -)");
        }
        s.kind = StepKind::snapshot;
        s.name = a[1];
        // The caption starts after the name, which follows the word snapshot.
        const size_t name_at = s.text.find(a[1], cmd.size());
        // Searching from the end of the command word matters when the name also occurs inside it:
        // in snapshot shot Final, shot is found at 9, not at 4, and the caption is Final. Without
        // a caption this is empty.
        s.caption = trim(s.text.substr(name_at + a[1].size()));
        // The run's own files take these names.
        std::string low = s.name;
        // Lower-cased first, so that Events or SUMMARY is refused as well.
        for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (low == "contact_sheet" || low == "events" || low == "summary") {
            throw bad("snapshot name " + s.name + " is taken by a file the run writes (contact_sheet.png, "
                      "events.log, summary.json)");
        }
        // Names that differ only in case are one file to the file system.
        auto same_name = [](const std::string& a, const std::string& b) {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                       return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
                   });
        };
        // The current step is not in sc.steps yet, so it cannot clash with itself. A step that
        // failed to parse was never added, so its name does not count as used.
        for (const ScenarioStep& o : sc.steps) {
            if (o.kind == StepKind::snapshot && same_name(o.name, s.name)) {
                throw bad("snapshot name " + s.name + " used again (first on line " + std::to_string(o.line) + ")");
            }
        }
    } else {
        throw bad("unknown command " + quote_input(cmd) + " (set, ramp, click, fail, repair, expect or snapshot)");
    }
}

}  // namespace

Scenario parse_scenario(const std::string& text, const std::string& path)
{
    Scenario sc;
    sc.path = path;
    int number = 0;
    bool seen_rate = false, seen_end = false, seen_title = false;
    double last_time = 0.0;
    FileErrors errors;
    // Holds number by reference, so each message carries the line being read at the moment of the
    // throw.
    auto bad = [&](const std::string& what) { return HostError(sc.where(number) + ": " + what); };
    for (const TextLine& l : meaningful_lines(text)) {
        number = l.number;
        const std::string& line = l.text;
        try {
            std::vector<std::string> w = words(line);
            if (w[0] == "title") {
                if (seen_title) throw bad("second title line");
                sc.title = trim(line.substr(5));
                seen_title = true;
                continue;
            }
            if (w[0] == "rate") {
                char* end = nullptr;
                double r = w.size() == 2 ? std::strtod(w[1].c_str(), &end) : 0.0;
                // The word count is tested first because end is still null unless there were
                // exactly two words. The negated range also refuses nan.
                if (w.size() != 2 || *end || !(r >= 1.0 && r <= 1000.0)) {
                    throw bad("malformed rate " + quote_input(line) + " (expected rate UPDATES_PER_SECOND, 1 to 1000)");
                }
                // One rate holds for the whole scenario, so it may not change once a step has been
                // stored.
                if (seen_rate || !sc.steps.empty()) throw bad("rate must come once, before the first step");
                sc.rate = r;
                seen_rate = true;
                continue;
            }
            if (w[0] == "end") {
                double t;
                if (w.size() != 2 || !parse_seconds(w[1], t)) throw bad("malformed end " + quote_input(line) + " (expected end SECONDS)");
                if (seen_end) throw bad("second end line");
                // An end equal to the last step's time is allowed. Steps after the end line are
                // refused below, so this comparison stays valid for the rest of the file.
                if (t < last_time) throw bad("end " + w[1] + " s comes before the last step");
                sc.end = t;
                seen_end = true;
                continue;
            }
            if (w[0] != "at") {
                throw bad("unknown step " + quote_input(w[0]) + " (title, rate, at TIME ..., or end)");
            }
            if (seen_end) throw bad("step after the end line");
            ScenarioStep s;
            s.line = number;
            if (w.size() < 3 || !parse_seconds(w[1], s.time)) {
                throw bad("malformed step " + quote_input(line) + " (expected at SECONDS COMMAND ...)");
            }
            // Equal times pass, and such steps keep their order in the file.
            if (s.time < last_time) {
                throw bad("time " + w[1] + " s goes back (the step before is at " + printed("%g", last_time) + " s)");
            }
            // Set before the command is parsed, so a step with a faulty command still counts for
            // the order of the steps after it.
            last_time = s.time;
            // The command and its arguments as written.
            const size_t start = line.find(w[2], line.find(w[1]) + w[1].size());
            // The search for the command starts behind the time. In at 5 click 520, 60 the time
            // ends at 4 and the command is found at 5, which leaves click 520, 60.
            s.text = line.substr(start);
            parse_command(s, sc, bad);
            // Reached only when the command parsed, so sc.steps never holds a half-filled step.
            sc.steps.push_back(s);
        } catch (const HostError& e) {
            errors.add(e.what());
        }
    }
    // Reported only when nothing else went wrong, since faulty steps also leave the list empty and
    // have their own messages.
    if (errors.empty() && sc.steps.empty()) errors.add(path + ": the scenario has no steps");
    errors.raise();
    if (!seen_end) sc.end = last_time;
    return sc;
}

Scenario read_scenario_file(const std::string& path)
{
    return parse_scenario(read_input_file(path, "scenario file", max_scenario_file), path);
}
