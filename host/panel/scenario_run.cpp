#include "scenario_run.h"

#include <cmath>
#include <fstream>
#include <map>

#include "contact_sheet.h"
#include "panel_painter.h"
#include "png.h"
#include "printed.h"
#include "simulator.h"

namespace {

std::string number(double v)
{
    return printed("%g", v);
}

std::string stamp(double t)
{
    return printed("%8.3f s  ", t);
}

struct Ramp {
    double from, to, start, duration;
};

bool input(StepKind k)
{
    return k == StepKind::set || k == StepKind::ramp || k == StepKind::click || k == StepKind::fail ||
           k == StepKind::repair;
}

}  // namespace

ScenarioResult run_scenario(Panel& panel, const Scenario& sc, const RunSettings& settings)
{
    ScenarioResult result;
    Simulator sim(panel.variables());
    PanelPainter painter(settings.cached);
    double now = 0.0;
    auto log = [&](const std::string& line) { result.log.push_back(stamp(now) + line); };
    // What the simulator answers to a click is logged after the click.
    std::vector<std::string>* answers = nullptr;
    sim.on_log = [&](const std::string& line) {
        if (answers) {
            answers->push_back(line);
        } else {
            log(line);
        }
    };
    std::map<uint32_t, Ramp> ramps;
    size_t events_checked = 0;  // key events seen by event expectations so far
    const auto& events = panel.variables().key_events();

    auto apply = [&](const ScenarioStep& s) {
        switch (s.kind) {
        case StepKind::set:
            ramps.erase(s.token);
            sim.set(s.token, s.value);
            log("set " + hex(s.token) + " = " + number(s.value));
            break;
        case StepKind::ramp: {
            const double from = sim.value(s.token);
            ramps[s.token] = {from, s.value, s.time, s.duration};
            log("ramp " + hex(s.token) + " from " + number(from) + " to " + number(s.value) + " over " +
                number(s.duration) + " s");
            break;
        }
        case StepKind::fail:
        case StepKind::repair:
            panel.failures().set(s.token, s.kind == StepKind::fail);
            log(std::string(s.kind == StepKind::fail ? "failure " : "repair of failure ") + hex(s.token));
            break;
        case StepKind::click: {
            PanelClick c;
            std::vector<std::string> said;
            answers = &said;
            panel.click(s.x, s.y, &c);
            answers = nullptr;
            log(panel.describe(c));
            for (const std::string& line : said) log("  " + line);
            break;
        }
        default:
            break;
        }
    };

    auto check = [&](const ScenarioStep& s) {
        auto verdict = [&](bool met, const std::string& what, const std::string& got) {
            ++result.expectations;
            log("expect " + what + ": " + (met ? "met" : "FAILED, " + got));
            if (!met) {
                ++result.failed;
                result.failures.push_back(sc.where(s.line) + ": expected " + what + " at " + number(s.time) +
                                          " s, " + got);
            }
        };
        switch (s.kind) {
        case StepKind::expect_event: {
            bool seen = false;
            for (size_t i = events_checked; i < events.size(); ++i) seen = seen || events[i].id == s.token;
            std::string sent;
            for (size_t i = events_checked; i < events.size(); ++i) sent += (sent.empty() ? "" : ", ") + hex(events[i].id);
            verdict(seen, "event " + hex(s.token), "sent since the last event check: " + (sent.empty() ? "none" : sent));
            events_checked = events.size();
            break;
        }
        case StepKind::expect_no_event: {
            std::string sent;
            for (size_t i = events_checked; i < events.size(); ++i) sent += (sent.empty() ? "" : ", ") + hex(events[i].id);
            verdict(sent.empty(), "no event", "sent: " + sent);
            events_checked = events.size();
            break;
        }
        case StepKind::expect_value: {
            const double got = panel.variables().get(s.token);
            const bool met = (std::isnan(got) && std::isnan(s.value)) || std::fabs(got - s.value) <= s.tolerance;
            verdict(met, hex(s.token) + " = " + number(s.value) + (s.tolerance > 0 ? " within " + number(s.tolerance) : ""),
                    "got " + number(got));
            break;
        }
        case StepKind::snapshot: {
            const Canvas* picture = painter.paint(panel);
            if (!picture) {
                result.fault = painter.error();
                return;
            }
            Snapshot shot{s.name, s.caption, s.time, *picture};
            if (!settings.out_dir.empty()) {
                const std::string file = settings.out_dir + "/" + s.name + ".png";
                if (!write_png(file, shot.canvas)) {
                    result.fault = "panelhost: cannot write " + file;
                    return;
                }
            }
            log("snapshot " + s.name + (s.caption.empty() ? "" : ": " + s.caption));
            result.snapshots.push_back(std::move(shot));
            break;
        }
        default:
            break;
        }
    };

    const long last = static_cast<long>(std::floor(sc.end * sc.rate + 1e-9));
    size_t next = 0;
    std::vector<const ScenarioStep*> due;
    log("scenario " + sc.path + (sc.title.empty() ? "" : " (" + sc.title + ")") + " on panel " + panel.file().path +
        ", " + number(sc.rate) + " updates per second to " + number(sc.end) + " s");
    for (long k = 0; k <= last && result.fault.empty(); ++k) {
        now = k / sc.rate;
        due.clear();
        while (next < sc.steps.size() && sc.steps[next].time <= now + 1e-9) {
            const ScenarioStep& s = sc.steps[next++];
            if (input(s.kind)) {
                apply(s);
            } else {
                due.push_back(&s);
            }
        }
        for (auto it = ramps.begin(); it != ramps.end();) {
            const Ramp& r = it->second;
            const double f = std::min(1.0, std::max(0.0, (now - r.start) / r.duration));
            sim.set(it->first, r.from + (r.to - r.from) * f);
            it = f >= 1.0 ? ramps.erase(it) : std::next(it);
        }
        if (!panel.frame()) {
            result.fault = panel.error();
            break;
        }
        ++result.updates;
        for (const ScenarioStep* s : due) {
            check(*s);
            if (!result.fault.empty()) break;
        }
    }
    if (!result.fault.empty()) log("stopped: " + result.fault);
    log(std::to_string(result.expectations - result.failed) + " expectations met, " + std::to_string(result.failed) +
        " failed, " + std::to_string(result.snapshots.size()) + " snapshots, " + std::to_string(result.updates) +
        " updates");

    if (!settings.out_dir.empty()) {
        if (!result.snapshots.empty() && result.fault.empty()) {
            std::vector<SheetPicture> pictures;
            for (const Snapshot& s : result.snapshots) {
                const std::string head = printed("%.1f s  ", s.time);
                pictures.push_back({s.canvas, head + (s.caption.empty() ? s.name : s.caption)});
            }
            Canvas sheet;
            std::string error;
            const std::string file = settings.out_dir + "/contact_sheet.png";
            if (!make_contact_sheet(sc.title.empty() ? sc.path : sc.title, pictures, sheet, error)) {
                result.fault = "panelhost: contact sheet: " + error;
            } else if (!write_png(file, sheet)) {
                result.fault = "panelhost: cannot write " + file;
            }
        }
        std::ofstream out(settings.out_dir + "/events.log", std::ios::binary);
        for (const std::string& line : result.log) out << line << "\n";
        if (!out) result.fault = "panelhost: cannot write " + settings.out_dir + "/events.log";
    }
    return result;
}
