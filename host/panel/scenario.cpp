/*
 * Turns the text of a scenario into a checked Scenario, or throws HostError naming the place at
 * fault. Each line is split into words; title, rate and end fill the scenario itself, while an at
 * line becomes one ScenarioStep whose fields depend on its command. Time order, a single rate
 * ahead of the steps and unique snapshot names are settled here, so ScenarioRun can walk the steps
 * once from front to back. The small parsers report failure by returning false, and
 * parse_scenario() turns that into the message.
 */
#include "scenario.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "error.h"
#include "text_lines.h"
#include "variables.h"

namespace {

std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// strtod stops at the first character it can't use, so "5s" leaves end on the s and is refused;
// errno catches a number outside the range of a double. The upper limit is one day, 86400 s. value
// is written even when the result is false.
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

// ScenarioRun makes a file name of it inside the output folder, so a dot or a slash must not get
// through. The cast matters: isalnum is undefined for a negative char.
bool valid_name(const std::string& name)
{
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    }
    return true;
}

}  // namespace

Scenario parse_scenario(const std::string& text, const std::string& path)
{
    Scenario sc;
    sc.path = path;
    int number = 0;
    bool seen_rate = false, seen_end = false, seen_title = false;
    double last_time = 0.0;
    // number is captured by reference, so a message names the line being read when it is built.
    auto bad = [&](const std::string& what) { return HostError(sc.where(number) + ": " + what); };
    for (const TextLine& l : meaningful_lines(text)) {
        number = l.number;
        const std::string& line = l.text;
        // w[0] is read below without a test, which relies on each line handed over holding at
        // least one word.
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
            // The size test comes first because end stays null unless there are two words. Writing
            // the range as a negated test also refuses NaN, for which both comparisons are false.
            if (w.size() != 2 || *end || !(r >= 1.0 && r <= 1000.0)) {
                throw bad("malformed rate \"" + line + "\" (expected rate UPDATES_PER_SECOND, 1 to 1000)");
            }
            if (seen_rate || !sc.steps.empty()) throw bad("rate must come once, before the first step");
            sc.rate = r;
            seen_rate = true;
            continue;
        }
        if (w[0] == "end") {
            double t;
            if (w.size() != 2 || !parse_seconds(w[1], t)) throw bad("malformed end \"" + line + "\" (expected end SECONDS)");
            if (seen_end) throw bad("second end line");
            if (t < last_time) throw bad("end " + w[1] + " s comes before the last step");
            sc.end = t;
            seen_end = true;
            continue;
        }
        if (w[0] != "at") {
            throw bad("unknown step \"" + w[0] + "\" (title, rate, at TIME ..., or end)");
        }
        if (seen_end) throw bad("step after the end line");
        ScenarioStep s;
        s.line = number;
        // w[2] is read below on the strength of this size test.
        if (w.size() < 3 || !parse_seconds(w[1], s.time)) {
            throw bad("malformed step \"" + line + "\" (expected at SECONDS COMMAND ...)");
        }
        // Equal times pass, and such steps keep their file order.
        if (s.time < last_time) {
            throw bad("time " + w[1] + " s goes back (the step before is at " + std::to_string(last_time) + " s)");
        }
        last_time = s.time;
        // The command and its arguments; commas separate like spaces.
        const size_t start = line.find(w[2], line.find(w[1]) + w[1].size());
        // For "at 5 click 520, 60" the search for the command starts behind the 5, and text
        // becomes "click 520, 60". Commas are replaced only in the copy, so text stays as written.
        s.text = line.substr(start);
        std::string args = s.text;
        for (char& c : args) if (c == ',') c = ' ';
        std::vector<std::string> a = words(args);
        const std::string& cmd = a[0];
        auto token = [&](const std::string& t, uint32_t& out) {
            if (!parse_token(t, out)) throw bad("malformed token \"" + t + "\" (decimal or 0x hex)");
        };
        auto value = [&](const std::string& t, double& out) {
            if (!parse_value(t, out)) throw bad("malformed value \"" + t + "\" (a decimal number)");
        };
        if (cmd == "set") {
            // The equals sign must stand as a word of its own: "set 61=160" has two words and is
            // refused.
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
            // parse_seconds() lets 0 through, but ScenarioRun::step() divides by the duration.
            if (!parse_seconds(a[5], s.duration) || s.duration <= 0.0) {
                throw bad("malformed ramp time \"" + a[5] + "\" (expected seconds above 0)");
            }
        } else if (cmd == "click") {
            if (a.size() != 3 || !parse_pixel(a[1], s.x) || !parse_pixel(a[2], s.y)) {
                throw bad("malformed click (expected click X, Y in panel pixels)");
            }
            s.kind = StepKind::click;
        } else if (cmd == "fail" || cmd == "repair") {
            if (a.size() != 2) throw bad("malformed " + cmd + " (expected " + cmd + " KEY)");
            s.kind = cmd == "fail" ? StepKind::fail : StepKind::repair;
            token(a[1], s.token);
            if (s.token == 0) throw bad("failure key 0 ends a failure list; keys start at 1");
        } else if (cmd == "expect") {
            if (a.size() == 3 && a[1] == "no" && a[2] == "event") {
                s.kind = StepKind::expect_no_event;
            } else if (a.size() == 3 && a[1] == "event") {
                s.kind = StepKind::expect_event;
                token(a[2], s.token);
            } else if ((a.size() == 4 || a.size() == 6) && a[2] == "=") {
                // Four words leave the tolerance at 0, an exact comparison; six add "within" and
                // its number.
                s.kind = StepKind::expect_value;
                token(a[1], s.token);
                value(a[3], s.value);
                if (a.size() == 6) {
                    if (a[4] != "within") throw bad("malformed expect (expected ... within TOLERANCE)");
                    value(a[5], s.tolerance);
                    // Negated so that NaN is refused too.
                    if (!(s.tolerance >= 0.0)) throw bad("tolerance " + a[5] + " is negative");
                }
            } else {
                throw bad("malformed expect (expected expect event ID, expect no event, or expect TOKEN = VALUE "
                          "[within TOLERANCE])");
            }
        } else if (cmd == "snapshot") {
            if (a.size() < 2 || !valid_name(a[1])) {
                throw bad("malformed snapshot (expected snapshot NAME [CAPTION], NAME of letters, digits, _ and -)");
            }
            s.kind = StepKind::snapshot;
            s.name = a[1];
            const size_t after = s.text.find(a[1]) + a[1].size();
            s.caption = trim(s.text.substr(after));
            // Each snapshot is written as NAME.png, so a repeated name would overwrite the earlier
            // picture.
            for (const ScenarioStep& o : sc.steps) {
                if (o.kind == StepKind::snapshot && o.name == s.name) {
                    throw bad("snapshot name " + s.name + " used again (first on line " + std::to_string(o.line) + ")");
                }
            }
        } else {
            throw bad("unknown command \"" + cmd + "\" (set, ramp, click, fail, repair, expect or snapshot)");
        }
        sc.steps.push_back(s);
    }
    if (sc.steps.empty()) throw HostError(path + ": the scenario has no steps");
    if (!seen_end) sc.end = last_time;
    return sc;
}

Scenario read_scenario_file(const std::string& path)
{
    return parse_scenario(read_text_file(path, "scenario file"), path);
}
