/*
 * Plays a scenario's steps against a panel at a fixed update rate and gathers log lines, verdicts,
 * pictures and key events in one result. Each call of step() applies the inputs and ramps due,
 * lets the panel update, then runs the checks due; finish() comes last and once, since it writes
 * the files and moves the result out. Failures pass through verdict(), which also queues them in
 * unmarked_ for the next snapshot to carry. A non-empty result_.fault ends the run: done() turns
 * true and finish() commits no output folder.
 */
#include "scenario/scenario_run.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "drawing/contact_sheet.h"
#include "base/error.h"
#include "base/error_line.h"
#include "base/file_path.h"
#include "base/output_folder.h"
#include "panel/panel_painter.h"
#include "drawing/picture_compare.h"
#include "drawing/png.h"
#include <filesystem>
#include "base/printed.h"
#include "panel/simulator.h"
#include "base/json.h"
#include "base/text_lines.h"
#include "panel/vocabulary.h"

namespace {

// For messages only, as %g keeps six significant digits: 120.0000001 prints as 120. Comparisons
// use the doubles themselves, so a failed line can show the same number on both sides.
std::string number(double v)
{
    return printed("%g", v);
}

std::string stamp(double t)
{
    return printed("%8.3f s  ", t);
}

// Decides on which side of the panel's update a step runs: kinds listed here go to apply() before
// it, the others to check() after it. A new input kind left out here would end in check(), whose
// default case does nothing.
bool input(StepKind k)
{
    return k == StepKind::set || k == StepKind::ramp || k == StepKind::click || k == StepKind::fail ||
           k == StepKind::repair;
}

// A red frame round a snapshot with a failed expectation, thick enough to
// show on the contact sheet's shrunk copy.
void mark_failed(Canvas& c)
{
    // One sixtieth of the shorter side, but at least 3 pixels: 1200 x 600 gives 10, 100 x 100
    // gives 3 instead of 1. A picture no more than 6 pixels wide or high turns red all over.
    const int t = std::max(3, std::min(c.width, c.height) / 60);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            if (x < t || y < t || x >= c.width - t || y >= c.height - t) c.at(x, y) = 0xFFE01010u;
        }
    }
}

// Carries the arguments verdict() needs. met starts as false, so returning early without setting
// it counts as a failed expectation.
struct Seen {
    bool met = false;
    std::string what, got;
};

// What the element shows now, as the last plot left it, against the step.
Seen what_is_shown(const Panel& panel, const Scenario& sc, const ScenarioStep& step)
{
    // A copy, because find_element writes the indices it finds into the step and the scenario is
    // const. An unresolved step is therefore looked up anew here.
    ScenarioStep s = step;
    Seen r;
    if (s.gauge < 0) {
        try {
            find_element(panel, sc, s);
        } catch (const HostError& e) {
            r.what = "what " + s.gauge_ref + " shows";
            // The message opens with the scenario and line, then ": ", hence the 2. That prefix is
            // cut because verdict() puts the same place in front of the failure; a message shorter
            // than the prefix would make substr throw.
            r.got = std::string(e.what()).substr(sc.where(s.line).size() + 2);
            return r;
        }
    }
    const PanelGauge& g = panel.gauges()[s.gauge];
    // An element with no entry in the last plot gets a default look instead of a read past the end
    // of the list.
    const ElementLook look = s.element < static_cast<int>(g.gauge->plotted().size()) ? g.gauge->plotted()[s.element]
                                                                                    : ElementLook{};
    const std::string element = g.line.key + " element " + std::to_string(s.element) +
                                (s.element_ref.empty() ? "" : " (" + spoken_token(s.element_ref, s.token) + ")");
    const std::string within = s.tolerance > 0 ? " within " + number(s.tolerance) : "";
    switch (s.shown) {
    case Shown::text: {
        // A hidden element counts as showing empty text, so expecting "" is met by it. The
        // "(hidden)" or "(blanked)" added to the finding tells such cases from a text that is
        // really empty.
        const std::string shown = look.hidden() ? "" : look.text;
        r.what = "text of " + element + " = " + quote_input(s.expected_text);
        r.met = s.exact_text ? shown == s.expected_text : trim(shown) == trim(s.expected_text);
        r.got = "shown " + quote_input(shown) + (look.hidden() ? " (hidden)" : look.blank ? " (blanked)" : "");
        break;
    }
    case Shown::value: {
        // Taken from the gauge's state, not from the look, and without asking whether the element
        // is hidden.
        const double v = g.gauge->state(s.element).value;
        r.what = "value of " + element + " = " + number(s.value) + within;
        // NaN differs from everything, itself included, so expecting NaN needs its own test. With
        // a tolerance of 0 the two values must be exactly equal.
        r.met = (std::isnan(v) && std::isnan(s.value)) || std::fabs(v - s.value) <= s.tolerance;
        r.got = "shown " + number(v);
        break;
    }
    case Shown::angle: {
        // Degrees clockwise from pointing right (-180 to 180, as inspect
        // gives the calibration), compared the short way round.
        const double shown = std::remainder(look.angle, 360.0);
        r.what = "angle of " + element + " = " + number(s.value) + within;
        // Shown 359 against an expected 1 differs by 358, which remainder turns into -2, so a
        // tolerance of 2 is met. A plain subtraction would fail it.
        r.met = std::fabs(std::remainder(look.angle - s.value, 360.0)) <= s.tolerance;
        r.got = "at " + printed("%.2f", shown) + " degrees";
        break;
    }
    case Shown::image:
        r.what = "image of " + element + " = " + number(s.value);
        // The cast drops any fraction, so an expected 2.7 is compared as image 2.
        r.met = look.image == static_cast<int>(s.value);
        r.got = "shows image " + std::to_string(look.image);
        break;
    case Shown::hidden:
    case Shown::visible: {
        const bool want_hidden = s.shown == Shown::hidden;
        r.what = element + (want_hidden ? " hidden" : " shown");
        r.met = look.hidden() == want_hidden;
        r.got = look.hidden() ? "it is hidden" : "it is shown";
        break;
    }
    }
    return r;
}

// Some keys depend on the outcome: "got" is there only for a failed expectation, "name" only for
// an event that event_of knows, and "references_written" only when there are some. "fault" is
// present either way, as null when there is none. Each object or array opened needs its own end().
std::string summary_json(const Scenario& sc, const Panel& panel, const ScenarioResult& r)
{
    Json j;
    j.object().field("scenario", sc.path).field("title", sc.title).field("panel", panel.file().path);
    j.field("rate", sc.rate).field("end", sc.end).field("updates", r.updates).field("ok", r.ok());
    if (r.fault.empty()) {
        j.key("fault").null();
    } else {
        j.field("fault", r.fault);
    }
    j.field("expectations_met", r.expectations - r.failed).field("expectations_failed", r.failed);
    j.key("expectations").array();
    for (const ExpectationResult& e : r.checked) {
        j.object().field("line", e.line).field("time", e.time).field("expect", e.what).field("met", e.met);
        if (!e.met) j.field("got", e.got);
        j.end();
    }
    j.end().key("events").array();
    for (const SentEvent& e : r.events) {
        j.object().field("time", e.time).field("id", e.id);
        if (const EventName* name = event_of(e.id)) j.field("name", name->name);
        j.field("value", e.value).end();
    }
    j.end();
    if (!r.references_written.empty()) {
        j.key("references_written").array();
        for (const std::string& f : r.references_written) j.value(f);
        j.end();
    }
    j.key("snapshots").array();
    for (const Snapshot& s : r.snapshots) {
        j.object().field("name", s.name).field("caption", s.caption).field("time", s.time);
        j.field("file", s.name + ".png").key("failed").array();
        for (const std::string& f : s.failed) j.value(f);
        // The first end closes the "failed" array, the second the snapshot's object.
        j.end().end();
    }
    j.end().end();
    return j.text();
}

}  // namespace

// The scenario is held by reference like the panel and the simulator, so it too must outlive the
// run. A refused output folder does not throw: it sets the fault, so step() returns false before
// any update and finish() still hands back a result.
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
    if (!settings_.out_dir.empty()) {
        output_ = std::make_unique<OutputFolder>();
        std::string fault;
        // The files the run is sure to write: a user's own file of such a
        // name stops it here, before the first update.
        std::vector<std::string> names{"events.log", "summary.json"};
        for (const ScenarioStep& st : sc_.steps) {
            if (st.kind == StepKind::snapshot) names.push_back(st.name + ".png");
        }
        // The two fixed names are there in any case, so more than two means at least one snapshot,
        // and only then is a contact sheet made.
        if (names.size() > 2) names.push_back("contact_sheet.png");
        if (!output_->prepare(settings_.out_dir, fault, names)) {
            result_.fault = fault;
            result_.output_refused = true;
            // Without the object, the tests of output_ in check() and finish() skip the writing of
            // the folder's files.
            output_.reset();
        }
        // Thumbnails small enough that every snapshot's fits on the sheet.
        size_t shots = 0;
        for (const ScenarioStep& st : sc_.steps) shots += st.kind == StepKind::snapshot;
        const double aspect = double(std::max(1, panel_.width())) / std::max(1, panel_.height());
        // n thumbnails of width w cover n * w * w / aspect pixels; this solves for the w that
        // fills half of sheet_pixels. For 1000 snapshots of a square panel that is 112 pixels; a
        // single one would get over 3500 and is held to 440 below.
        const double widest = std::sqrt(double(sheet_pixels) / 2 * aspect / double(std::max<size_t>(shots, 1)));
        tile_width_ = std::max(48, std::min(440, static_cast<int>(widest)));
    }
    if (settings_.source) {
        // Set before connect(), so that the source can already log while connecting; calling an
        // empty std::function throws.
        settings_.source->log = [this](const std::string& line) {
            if (answers_) {
                answers_->push_back(line);
            } else {
                log(line);
            }
        };
        settings_.source->connect(panel_.variables());
    }
    // The last update is the first at or after the end, so that a step
    // between two updates still runs and is checked.
    last_update_ = static_cast<long>(std::ceil(sc_.end * sc_.rate - 1e-9));
    // Key events already present, including those sent while connecting, stay out of the result's
    // list.
    events_kept_ = panel_.variables().key_events().size();
    log("scenario " + sc_.path + (sc_.title.empty() ? "" : " (" + sc_.title + ")") + " on panel " +
        panel_.file().path + ", " + number(sc_.rate) + " updates per second to " + number(sc_.end) + " s");
}

ScenarioRun::~ScenarioRun()
{
    // Both hooks captured this object, and the simulator and the source live on after it. The
    // source must still exist at this point.
    sim_.on_log = nullptr;
    if (settings_.source) settings_.source->log = nullptr;
}

// Copies the key events added since the last call, stamped with the current update's time. The
// index moves on even when max_events is reached, so surplus events are passed over for good. It
// counts on the panel's list only growing.
void ScenarioRun::keep_events()
{
    const auto& events = panel_.variables().key_events();
    for (; events_kept_ < events.size(); ++events_kept_) {
        if (result_.events.size() < max_events) {
            result_.events.push_back({now_, events[events_kept_].id, events[events_kept_].value});
        }
    }
}

void ScenarioRun::log(const std::string& line)
{
    // One line each, whatever a name or a packet held.
    result_.log.push_back(stamp(now_) + printable_line(line));
}

bool ScenarioRun::done() const
{
    // last_update_ itself still runs, hence > and not >=.
    return next_update_ > last_update_ || !result_.fault.empty();
}

double ScenarioRun::time() const
{
    // Divided out of the update count rather than summed up step by step, so rounding errors do
    // not build up over a long run.
    return next_update_ / sc_.rate;
}

void ScenarioRun::apply(const ScenarioStep& s)
{
    switch (s.kind) {
    case StepKind::set:
        // A ramp still running on this token would otherwise overwrite the value later in the same
        // step().
        ramps_.erase(s.token);
        sim_.set(s.token, s.value);
        log("set " + spoken_token(s.written, s.token) + " = " + number(s.value));
        break;
    case StepKind::ramp: {
        const double from = sim_.value(s.token);
        // Replaces a ramp already running on the token, going on from the value it had reached.
        // The start is the step's own time, not the update's: a ramp asked for at 1.05 s and
        // applied at 1.1 s is already 0.05 s along.
        ramps_[s.token] = {from, s.value, s.time, s.duration};
        log("ramp " + spoken_token(s.written, s.token) + " from " + number(from) + " to " + number(s.value) + " over " +
            number(s.duration) + " s");
        break;
    }
    case StepKind::fail:
    case StepKind::repair:
        panel_.failures().set(s.token, s.kind == StepKind::fail);
        log(std::string(s.kind == StepKind::fail ? "failure " : "repair of failure ") +
            spoken_failure(s.written, s.token));
        break;
    case StepKind::click: {
        // A copy, since find_area fills in x and y. A click given by position, or whose gauge is
        // already known, keeps its coordinates.
        ScenarioStep at = s;
        if (!s.gauge_ref.empty() && s.gauge < 0) {
            try {
                find_area(panel_, sc_, at);
            } catch (const HostError& e) {
                // A click that finds no area is only logged: it is neither a fault nor a failed
                // expectation, and the run goes on.
                log(std::string("click not made: ") + e.what());
                break;
            }
        }
        PanelClick c;
        std::vector<std::string> said;
        // While this is set, the log hooks collect their lines in said, so they can follow the
        // click's own line, indented. It must be cleared before said goes out of scope.
        answers_ = &said;
        panel_.click(at.x, at.y, &c);
        answers_ = nullptr;
        log(panel_.describe(c));
        for (const std::string& line : said) log("  " + line);
        break;
    }
    default:
        break;
    }
}

// The one place where expectations are counted, which keeps expectations, failed and checked in
// agreement. The failure text gives the time the step asked for, checked the time of the update: a
// step at 1.05 s may be checked at 1.1 s.
void ScenarioRun::verdict(const ScenarioStep& s, bool met, const std::string& what, const std::string& got)
{
    ++result_.expectations;
    log("expect " + what + ": " + (met ? "met" : "FAILED, " + got));
    result_.checked.push_back({s.line, now_, what, met, met ? "" : got});
    if (!met) {
        ++result_.failed;
        result_.failures.push_back(sc_.where(s.line) + ": expected " + what + " at " + number(s.time) + " s, " + got);
        unmarked_.push_back(sc_.where(s.line) + ": " + what + ", " + got);
    }
}

// Ends in one of three ways: the picture is kept as a reference without a verdict, a verdict is
// given, or result_.fault is set because the difference could not be written. Callers that go on
// afterwards must test the fault.
void ScenarioRun::compare_picture(const ScenarioStep& s, const std::string& what, const Canvas& picture,
                                  const std::string& path, const std::string& difference_name)
{
    if (settings_.write_references) {
        // Kept as a copy in memory and written only by finish(), so a run that faults on the way
        // leaves the existing references as they were.
        references_.emplace_back(path, picture);
        log(what + ": kept, to be written as the reference");
        return;
    }
    Canvas reference;
    std::string fault;
    // A reference that cannot be read is a failed expectation, not a fault, so the rest of the
    // scenario still runs.
    if (!read_png(path, reference, fault)) {
        verdict(s, false, what, "the reference " + fault);
        return;
    }
    Canvas difference;
    // Snapshots share the run's setting, while an expect_picture step brings its own tolerance,
    // cut to whole levels: 2.9 counts as 2. The difference picture is asked for only when there is
    // a folder to put it in.
    const PictureDifference d = compare_pictures(picture, reference, static_cast<int>(s.kind == StepKind::snapshot
                                                                                         ? settings_.compare_within
                                                                                         : s.tolerance),
                                                 output_ ? &difference : nullptr);
    if (d.met()) {
        verdict(s, true, what, "");
        return;
    }
    std::string got = d.same_size ? printed("%ld pixels differ, by up to %d levels", d.differing, d.largest)
                                  : printed("the picture is %d x %d pixels, the reference %d x %d", picture.width,
                                            picture.height, reference.width, reference.height);
    if (output_) {
        const std::string staged = file(difference_name);
        if (!write_png(staged, difference)) {
            // The message names the path the user asked for, while the reason is looked up for the
            // staged file that was actually being written.
            result_.fault = "panelhost: cannot write " + quote_input(settings_.out_dir + "/" + difference_name, 120) +
                            ": " + write_failure(staged);
            return;
        }
        got += "; the difference in " + difference_name;
    }
    verdict(s, false, what, got);
}

void ScenarioRun::check(const ScenarioStep& s)
{
    const auto& events = panel_.variables().key_events();
    // Hides the member function of the same name inside check(), which is why the picture case
    // below has to write this->verdict.
    auto verdict = [&](bool met, const std::string& what, const std::string& got) { this->verdict(s, met, what, got); };
    switch (s.kind) {
    case StepKind::expect_event: {
        bool seen = false;
        // Looks at the events since the last event check of either kind, and then uses them all
        // up. If A and B were both sent, expecting A and then B in the same update meets the first
        // and fails the second, since nothing is left for it.
        for (size_t i = events_checked_; i < events.size(); ++i) seen = seen || events[i].id == s.token;
        std::string sent;
        for (size_t i = events_checked_; i < events.size(); ++i) {
            sent += (sent.empty() ? "" : ", ") + describe_event(events[i].id);
        }
        verdict(seen, "event " + spoken_event(s.written, s.token),
                "sent since the last event check: " + (sent.empty() ? "none" : sent));
        events_checked_ = events.size();
        break;
    }
    case StepKind::expect_no_event: {
        std::string sent;
        for (size_t i = events_checked_; i < events.size(); ++i) {
            sent += (sent.empty() ? "" : ", ") + describe_event(events[i].id);
        }
        // An empty text stands for no events here, so describe_event must return some text for
        // each id.
        verdict(sent.empty(), "no event", "sent: " + sent);
        events_checked_ = events.size();
        break;
    }
    case StepKind::expect_value: {
        const double got = panel_.variables().get(s.token);
        const bool met = (std::isnan(got) && std::isnan(s.value)) || std::fabs(got - s.value) <= s.tolerance;
        verdict(met,
                spoken_token(s.written, s.token) + " = " + number(s.value) +
                    (s.tolerance > 0 ? " within " + number(s.tolerance) : ""),
                "got " + number(got));
        break;
    }
    case StepKind::expect_shown: {
        const Seen seen = what_is_shown(panel_, sc_, s);
        verdict(seen.met, seen.what, seen.got);
        break;
    }
    case StepKind::expect_picture: {
        const Canvas* picture = painter_->paint(panel_);
        if (!picture) {
            result_.fault = painter_->error();
            return;
        }
        const std::string within = s.tolerance > 0 ? " within " + number(s.tolerance) : "";
        const std::string path = reference_path(sc_, settings_, s.name);
        // -2 stands for the whole panel and has to be tested before the other negative values,
        // which mean that no gauge was found.
        if (s.gauge == -2) {
            compare_picture(s, "picture of the panel like " + s.name + within, *picture, path,
                            printed("line-%d.picture.diff.png", s.line));
        } else if (s.gauge < 0 || s.gauge >= static_cast<int>(panel_.gauges().size())) {
            this->verdict(s, false, "picture of " + s.gauge_ref + " like " + s.name, "no such gauge on the panel");
        } else {
            const PanelGauge& g = panel_.gauges()[s.gauge];
            compare_picture(s, "picture of " + g.line.key + " like " + s.name + within,
                            cut_out(*picture, {g.x, g.y, g.x + g.width, g.y + g.height}), path,
                            printed("line-%d.picture.diff.png", s.line));
        }
        break;
    }
    case StepKind::snapshot: {
        const Canvas* picture = painter_->paint(panel_);
        if (!picture) {
            result_.fault = painter_->error();
            return;
        }
        // Done before the failures are collected below, so a snapshot that differs from its
        // reference is framed for that itself. The comparison and a kept reference both use the
        // picture without the frame.
        if (settings_.compare_snapshots || settings_.write_references) {
            const std::string within = settings_.compare_within > 0 ? " within " + number(settings_.compare_within) : "";
            compare_picture(s, "snapshot " + s.name + " like " + s.name + ".png" + within, *picture,
                            reference_path(sc_, settings_, s.name + ".png"), s.name + ".diff.png");
            if (!result_.fault.empty()) return;
        }
        // The shot holds its own copy of the picture, so the frame is not drawn into the
        // painter's.
        Snapshot shot{s.name, s.caption, s.time, *picture, {}};
        // The swap leaves unmarked_ empty, so a failure is marked on the first snapshot after it
        // and on no later one.
        shot.failed.swap(unmarked_);
        if (!shot.failed.empty()) mark_failed(shot.canvas);
        if (output_) {
            const std::string path = file(s.name + ".png");
            if (!write_png(path, shot.canvas, settings_.snapshot_encoding)) {
                result_.fault = "panelhost: cannot write " + quote_input(settings_.out_dir + "/" + s.name + ".png", 120) +
                                ": " + write_failure(path);
                return;
            }
            const std::string head = printed("%.1f s  ", s.time) + (shot.failed.empty() ? "" : "FAILED  ");
            // Shrunk from the framed canvas, so the sheet shows the red frame too.
            sheet_.push_back({shrink(shot.canvas, tile_width_), head + (s.caption.empty() ? s.name : s.caption)});
        }
        // Only a caller that asks keeps the whole picture.
        if (!settings_.keep_snapshots) shot.canvas = Canvas();
        log("snapshot " + s.name + (s.caption.empty() ? "" : ": " + s.caption) +
            (shot.failed.empty() ? "" : " (marked: " + std::to_string(shot.failed.size()) + " failed)"));
        result_.snapshots.push_back(std::move(shot));
        break;
    }
    default:
        break;
    }
}

// The path to write to while the run is still going; the file reaches its final place only through
// commit() in finish(). Needs output_ to be set.
std::string ScenarioRun::file(const std::string& name)
{
    return output_->staged(name);
}

std::string reference_path(const Scenario& sc, const RunSettings& settings, const std::string& file)
{
    // A second character of ':' marks a drive, as in C:\refs\a.png. Such names are used as they
    // stand, whatever the references folder is.
    const bool absolute = !file.empty() && (file[0] == '/' || file[0] == '\\' || (file.size() > 1 && file[1] == ':'));
    const std::string folder = settings.references.empty() ? directory_of(sc.path) : settings.references;
    if (absolute || folder.empty()) return file;
    return folder + (folder.back() == '/' || folder.back() == '\\' ? "" : "/") + file;
}

// Repeats the conditions and names that check() uses for its comparisons, and has to change along
// with them. A snapshot's name gets ".png" added, an expect_picture's does not; a file used twice
// is listed twice.
std::vector<std::string> reference_files(const Scenario& sc, const RunSettings& settings)
{
    std::vector<std::string> files;
    for (const ScenarioStep& s : sc.steps) {
        if (s.kind == StepKind::expect_picture) files.push_back(reference_path(sc, settings, s.name));
        if (s.kind == StepKind::snapshot && (settings.compare_snapshots || settings.write_references)) {
            files.push_back(reference_path(sc, settings, s.name + ".png"));
        }
    }
    return files;
}

// For the caller to ask before a run, as neither run_scenario nor ScenarioRun does so. Reaching a
// limit exactly is allowed. A day of 86400 s at 100 updates per second makes 8640000 and passes;
// at 120 it makes 10368000 and is refused.
bool scenario_within_limits(const Scenario& sc, std::string& fault)
{
    size_t shots = 0;
    for (const ScenarioStep& s : sc.steps) shots += s.kind == StepKind::snapshot;
    if (shots > max_snapshots) {
        return refused(fault, sc.path + printed(": %zu snapshots, more than a run may take (%zu)", shots,
                                                size_t{max_snapshots}));
    }
    if (sc.end * sc.rate > double(max_updates)) {
        return refused(fault, sc.path + printed(": %.0f updates, more than a run may take (%zu)", sc.end * sc.rate,
                                                size_t{max_updates}));
    }
    return true;
}

bool ScenarioRun::step()
{
    if (done()) return false;
    now_ = next_update_ / sc_.rate;
    std::vector<const ScenarioStep*> due;
    // Stops at the first step not yet due, so the steps must be in order of time. The 1e-9 lets a
    // step run at its own update even when rounding puts that update a hair earlier.
    while (next_step_ < sc_.steps.size() && sc_.steps[next_step_].time <= now_ + 1e-9) {
        const ScenarioStep& s = sc_.steps[next_step_++];
        if (input(s.kind)) {
            apply(s);
        } else {
            // Held back until the panel has updated, so a set written after an expect at the same
            // time still acts before it. The pointers lead into the scenario's steps, which must
            // not change meanwhile.
            due.push_back(&s);
        }
    }
    for (auto it = ramps_.begin(); it != ramps_.end();) {
        const Ramp& r = it->second;
        // A ramp from 0 to 100 that starts at 1 s and lasts 2 s has f = 0.25 at 1.5 s and sets 25.
        // The lower bound covers a start a hair after this update, the upper one an update past
        // the ramp's end.
        const double f = std::min(1.0, std::max(0.0, (now_ - r.start) / r.duration));
        sim_.set(it->first, r.from + (r.to - r.from) * f);
        // A finished ramp has just set its target and is dropped, so that it does not go on
        // overwriting the token.
        it = f >= 1.0 ? ramps_.erase(it) : std::next(it);
    }
    // From here on time() and done() speak of the following update, while now_ keeps this one's
    // time for the log and the checks.
    ++next_update_;
    if (settings_.source) settings_.source->before_update(now_);
    // Takes the events that the inputs caused, so they are in the result even if the update below
    // fails.
    keep_events();
    if (!panel_.frame()) {
        result_.fault = panel_.error();
        log("stopped: " + result_.fault);
        return false;
    }
    if (settings_.source) settings_.source->after_update(now_);
    ++result_.updates;
    keep_events();
    for (const ScenarioStep* s : due) {
        check(*s);
        // Only a fault ends the run here, and it drops the remaining checks of this update; a
        // failed expectation does not.
        if (!result_.fault.empty()) {
            log("stopped: " + result_.fault);
            return false;
        }
    }
    return !done();
}

void ScenarioRun::write_references()
{
    namespace fs = std::filesystem;
    // The lambda captures nothing, so the picture reaches it as an untyped pointer. What is passed
    // to replace_file below must therefore be the address of a Canvas.
    auto writer = [](const std::string& path, const void* canvas) {
        return write_png(path, *static_cast<const Canvas*>(canvas));
    };
    for (const auto& [path, picture] : references_) {
        std::error_code ec;
        const fs::path parent = path_of(path).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        std::string fault;
        if (!replace_file(path, writer, &picture, fault)) {
            result_.fault = fault;
            // Stops at the first file that cannot be written. Those before it stay in place and
            // are listed in references_written.
            return;
        }
        result_.references_written.push_back(path);
        log("reference written: " + path);
    }
    references_.clear();
}

ScenarioResult ScenarioRun::finish()
{
    ScenarioResult& result = result_;
    // Logged before any file is written, so that events.log contains it. The references come next
    // for the same reason: their lines and names belong in the log and the summary.
    log(std::to_string(result.expectations - result.failed) + " expectations met, " + std::to_string(result.failed) +
        " failed, " + std::to_string(result.snapshots.size()) + " snapshots, " + std::to_string(result.updates) +
        " updates");

    if (result.fault.empty() && settings_.write_references) write_references();
    // All or nothing: a run that faulted leaves nothing new behind.
    if (output_ && result.fault.empty()) {
        auto cannot = [&](const std::string& name, const std::string& path) {
            result.fault = "panelhost: cannot write " + quote_input(settings_.out_dir + "/" + name, 120) + ": " +
                           write_failure(path);
        };
        if (!sheet_.empty()) {
            std::string title = sc_.title.empty() ? sc_.path : sc_.title;
            if (result.failed) {
                title += printed("  (%d of %d expectations FAILED)", result.failed, result.expectations);
            }
            Canvas sheet;
            std::string error;
            const std::string path = file("contact_sheet.png");
            if (!make_contact_sheet(title, sheet_, sheet, error, 3, tile_width_)) {
                result.fault = "panelhost: contact sheet: " + error;
            } else if (!write_png(path, sheet)) {
                cannot("contact_sheet.png", path);
            }
            sheet_.clear();
        }
        if (result.fault.empty()) {
            const std::string path = file("events.log");
            // Binary mode keeps "\n" as it is on Windows, where text mode would write "\r\n".
            std::ofstream out(path_of(path), std::ios::binary);
            for (const std::string& line : result.log) out << line << "\n";
            // Closing flushes the buffer, so a disk that fills up only now still shows in the
            // stream's state tested below.
            out.close();
            if (!out) cannot("events.log", path);
        }
        if (result.fault.empty()) {
            const std::string path = file("summary.json");
            std::ofstream json(path_of(path), std::ios::binary);
            json << summary_json(sc_, panel_, result) << "\n";
            json.close();
            if (!json) cannot("summary.json", path);
        }
        std::string fault;
        // Comes after every file has been staged without a fault; a refusal here becomes the run's
        // fault as well.
        if (result.fault.empty() && !output_->commit(fault)) result.fault = fault;
    }
    if (output_) output_->discard();
    // Empties the member, so result() no longer holds the run's outcome after this call.
    return std::move(result_);
}

ScenarioResult run_scenario(Panel& panel, const Scenario& sc, const RunSettings& settings)
{
    // Declared before the run and so destroyed after it, as the run's destructor still clears the
    // simulator's log hook.
    Simulator sim(panel.variables());
    ScenarioRun run(panel, sim, sc, settings);
    while (run.step()) {
        // run.time() is already the time of the next update. After the final update step() returns
        // false, so no progress call follows it.
        if (settings.on_update) settings.on_update(run.time(), sc.end);
    }
    return run.finish();
}
