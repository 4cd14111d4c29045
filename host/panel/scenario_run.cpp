/*
 * Plays a parsed scenario against a panel, one fixed-rate update per call of step(). Inputs go
 * through the simulator, the failure list or a panel click before the gauges are updated; checks
 * then look at the variables, key events and picture that result. Everything is gathered in
 * result_, whose fault, once set, ends the run. The simulator's log hook feeds the same log for as
 * long as the ScenarioRun lives. finish() hands the result over, so it comes last and once.
 */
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

// Decides on which side of the gauge update a step falls: true is applied before it, false is
// handled after it.
bool input(StepKind k)
{
    return k == StepKind::set || k == StepKind::ramp || k == StepKind::click || k == StepKind::fail ||
           k == StepKind::repair;
}

}  // namespace

// Takes over on_log, replacing a hook set before; the destructor clears it, since the lambda holds
// this.
ScenarioRun::ScenarioRun(Panel& panel, Simulator& simulator, const Scenario& scenario, const RunSettings& settings)
    : panel_(panel), sim_(simulator), sc_(scenario), settings_(settings),
      painter_(std::make_unique<PanelPainter>(settings.cached))
{
    // What the simulator answers to a click is logged after the click.
    sim_.on_log = [this](const std::string& line) {
        if (answers_) {
            answers_->push_back(line);
        } else {
            log(line);
        }
    };
    // Updates run from 0 to last_update_ inclusive. The small addition makes up for rounding: 0.29
    // s at 100 per second multiplies to 28.999999999999996, which floor alone would turn into 28
    // instead of 29.
    last_update_ = static_cast<long>(std::floor(sc_.end * sc_.rate + 1e-9));
    log("scenario " + sc_.path + (sc_.title.empty() ? "" : " (" + sc_.title + ")") + " on panel " +
        panel_.file().path + ", " + number(sc_.rate) + " updates per second to " + number(sc_.end) + " s");
}

ScenarioRun::~ScenarioRun()
{
    sim_.on_log = nullptr;
}

void ScenarioRun::log(const std::string& line)
{
    result_.log.push_back(stamp(now_) + line);
}

bool ScenarioRun::done() const
{
    return next_update_ > last_update_ || !result_.fault.empty();
}

// Worked out from the whole update number, so rounding errors don't add up over a long run.
double ScenarioRun::time() const
{
    return next_update_ / sc_.rate;
}

void ScenarioRun::apply(const ScenarioStep& s)
{
    switch (s.kind) {
    case StepKind::set:
        // A ramp left running would overwrite the new value later in the same step().
        ramps_.erase(s.token);
        sim_.set(s.token, s.value);
        log("set " + hex(s.token) + " = " + number(s.value));
        break;
    case StepKind::ramp: {
        const double from = sim_.value(s.token);
        // The ramp counts from its written time, not from the update that picks it up: at 30 per
        // second a ramp due at 0.05 s starts at update 2, already 0.0167 s in. A ramp running on
        // the same token is replaced.
        ramps_[s.token] = {from, s.value, s.time, s.duration};
        log("ramp " + hex(s.token) + " from " + number(from) + " to " + number(s.value) + " over " +
            number(s.duration) + " s");
        break;
    }
    case StepKind::fail:
    case StepKind::repair:
        panel_.failures().set(s.token, s.kind == StepKind::fail);
        log(std::string(s.kind == StepKind::fail ? "failure " : "repair of failure ") + hex(s.token));
        break;
    case StepKind::click: {
        PanelClick c;
        std::vector<std::string> said;
        // Answers arriving during the click are held back in said, so the log shows the click
        // first and its consequences indented below. answers_ points at a local and has to be null
        // again before this block ends.
        answers_ = &said;
        panel_.click(s.x, s.y, &c);
        answers_ = nullptr;
        log(panel_.describe(c));
        for (const std::string& line : said) log("  " + line);
        break;
    }
    default:
        break;
    }
}

void ScenarioRun::check(const ScenarioStep& s)
{
    const auto& events = panel_.variables().key_events();
    auto verdict = [&](bool met, const std::string& what, const std::string& got) {
        ++result_.expectations;
        log("expect " + what + ": " + (met ? "met" : "FAILED, " + got));
        if (!met) {
            ++result_.failed;
            result_.failures.push_back(sc_.where(s.line) + ": expected " + what + " at " + number(s.time) + " s, " +
                                       got);
        }
    };
    switch (s.kind) {
    case StepKind::expect_event: {
        bool seen = false;
        // Only events past events_checked_ count, and the mark then moves to the end whether or
        // not the check was met. A second event check sees only what came after the first.
        for (size_t i = events_checked_; i < events.size(); ++i) seen = seen || events[i].id == s.token;
        std::string sent;
        for (size_t i = events_checked_; i < events.size(); ++i) sent += (sent.empty() ? "" : ", ") + hex(events[i].id);
        verdict(seen, "event " + hex(s.token), "sent since the last event check: " + (sent.empty() ? "none" : sent));
        events_checked_ = events.size();
        break;
    }
    case StepKind::expect_no_event: {
        std::string sent;
        for (size_t i = events_checked_; i < events.size(); ++i) sent += (sent.empty() ? "" : ", ") + hex(events[i].id);
        verdict(sent.empty(), "no event", "sent: " + sent);
        events_checked_ = events.size();
        break;
    }
    case StepKind::expect_value: {
        const double got = panel_.variables().get(s.token);
        // Comparisons with NaN are false, so an expected NaN needs its own test. With a tolerance
        // of 0.5 around 120, 119.6 is met and 119.4 is not.
        const bool met = (std::isnan(got) && std::isnan(s.value)) || std::fabs(got - s.value) <= s.tolerance;
        verdict(met, hex(s.token) + " = " + number(s.value) + (s.tolerance > 0 ? " within " + number(s.tolerance) : ""),
                "got " + number(got));
        break;
    }
    case StepKind::snapshot: {
        const Canvas* picture = painter_->paint(panel_);
        if (!picture) {
            result_.fault = painter_->error();
            return;
        }
        Snapshot shot{s.name, s.caption, s.time, *picture};
        if (!settings_.out_dir.empty()) {
            const std::string file = settings_.out_dir + "/" + s.name + ".png";
            if (!write_png(file, shot.canvas)) {
                result_.fault = "panelhost: cannot write " + file;
                return;
            }
        }
        log("snapshot " + s.name + (s.caption.empty() ? "" : ": " + s.caption));
        if (settings_.keep_snapshots) result_.snapshots.push_back(std::move(shot));
        break;
    }
    default:
        break;
    }
}

bool ScenarioRun::step()
{
    if (done()) return false;
    now_ = next_update_ / sc_.rate;
    std::vector<const ScenarioStep*> due;
    // The slack lets a step fall on the update it names in spite of rounding. A step between two
    // updates waits for the later one.
    while (next_step_ < sc_.steps.size() && sc_.steps[next_step_].time <= now_ + 1e-9) {
        const ScenarioStep& s = sc_.steps[next_step_++];
        if (input(s.kind)) {
            apply(s);
        } else {
            due.push_back(&s);
        }
    }
    for (auto it = ramps_.begin(); it != ramps_.end();) {
        const Ramp& r = it->second;
        // From 160 to 110 over 40 s, 10 s in: f is 0.25 and the value 147.5. The clamp at 1 keeps
        // a late update from overshooting, and reaching it drops the ramp.
        const double f = std::min(1.0, std::max(0.0, (now_ - r.start) / r.duration));
        sim_.set(it->first, r.from + (r.to - r.from) * f);
        it = f >= 1.0 ? ramps_.erase(it) : std::next(it);
    }
    // Counted before the gauges run, so done() and time() already speak of the following update.
    ++next_update_;
    if (!panel_.frame()) {
        result_.fault = panel_.error();
        log("stopped: " + result_.fault);
        return false;
    }
    ++result_.updates;
    for (const ScenarioStep* s : due) {
        check(*s);
        if (!result_.fault.empty()) {
            log("stopped: " + result_.fault);
            return false;
        }
    }
    return !done();
}

ScenarioResult ScenarioRun::finish()
{
    ScenarioResult& result = result_;
    log(std::to_string(result.expectations - result.failed) + " expectations met, " + std::to_string(result.failed) +
        " failed, " + std::to_string(result.snapshots.size()) + " snapshots, " + std::to_string(result.updates) +
        " updates");

    if (!settings_.out_dir.empty()) {
        // A fault means no sheet, but the log below is written all the same and shows where the
        // run stopped.
        if (!result.snapshots.empty() && result.fault.empty()) {
            std::vector<SheetPicture> pictures;
            for (const Snapshot& s : result.snapshots) {
                const std::string head = printed("%.1f s  ", s.time);
                pictures.push_back({s.canvas, head + (s.caption.empty() ? s.name : s.caption)});
            }
            Canvas sheet;
            std::string error;
            const std::string file = settings_.out_dir + "/contact_sheet.png";
            if (!make_contact_sheet(sc_.title.empty() ? sc_.path : sc_.title, pictures, sheet, error)) {
                result.fault = "panelhost: contact sheet: " + error;
            } else if (!write_png(file, sheet)) {
                result.fault = "panelhost: cannot write " + file;
            }
        }
        std::ofstream out(settings_.out_dir + "/events.log", std::ios::binary);
        for (const std::string& line : result.log) out << line << "\n";
        if (!out) result.fault = "panelhost: cannot write " + settings_.out_dir + "/events.log";
    }
    // A member isn't moved implicitly on return; without std::move the log and the pictures would
    // be copied.
    return std::move(result_);
}

ScenarioResult run_scenario(Panel& panel, const Scenario& sc, const RunSettings& settings)
{
    // Declared before the run, so it is destroyed after it; the run's destructor still writes to
    // its on_log.
    Simulator sim(panel.variables());
    ScenarioRun run(panel, sim, sc, settings);
    while (run.step()) {
    }
    return run.finish();
}
