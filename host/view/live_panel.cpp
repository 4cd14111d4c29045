/*
 * Runs a panel one update at a time and keeps what a window shows of it: log, status line, tokens,
 * mouse areas and faults. start() builds the panel with its simulator and, if asked for, a
 * scenario run and a feed; a restart goes through the same path. Each update passes from the feed
 * through the caller's hook to the scenario or a plain frame, and then collects new log lines and
 * faults. Clicks and settings go to the panel or the simulator between updates. Whatever is
 * derived from the panel has to be taken again when its modules or places change.
 */
#include "view/live_panel.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "base/error.h"
#include "panel/panel_uses.h"
#include "base/printed.h"

LivePanel::LivePanel(const LiveSettings& settings) : settings_(settings)
{
    painter_.grey_faulted(true);
    if (!settings_.scenario_path.empty()) {
        // Read once: a restart plays this same scenario, while start() reads the panel file anew.
        scenario_ = std::make_unique<Scenario>(read_scenario_file(settings_.scenario_path));
    }
    start();
}

LivePanel::~LivePanel()
{
    // The feed is committed while it still exists. Then things go in the reverse order of their
    // making, as the run was made on the simulator and the panel; copies_ is destroyed after this
    // body, so the module copies outlast the panel.
    keep_feed_files();
    feed_.reset();
    run_.reset();
    sim_.reset();
    panel_.reset();
}

void LivePanel::keep_feed_files()
{
    std::string fault;
    // A failed commit only writes its line, so closing or restarting carries on.
    if (feed_ && !feed_->commit(fault)) (settings_.feed_warnings ? *settings_.feed_warnings : std::cerr) << fault << "\n";
}

double LivePanel::rate() const
{
    return scenario_ ? scenario_->rate : default_rate;
}

void LivePanel::start()
{
    const PanelFile file = read_panel_file(settings_.panel_path);
    auto copies = std::make_unique<ModuleCopies>(file, settings_.modules_dir);
    std::vector<std::string> warnings;
    PanelUses uses;
    if (scenario_) {
        if (std::string fault; !scenario_within_limits(*scenario_, fault)) throw HostError(fault);
        // What the gauges send, found as run finds it: on a panel of its
        // own, thrown away before the real one, as probing the mouse
        // functions changes the gauges.
        Panel survey(file, copies->folder());
        uses = uses_of(survey, true);
    }
    // Up to the swap below, the new panel and its copies are locals. An exception from loading or
    // from the scenario check thus leaves the old panel running.
    auto panel = std::make_unique<Panel>(file, copies->folder());
    if (scenario_) check_scenario(*panel, uses, *scenario_, warnings);
    panel->keep_going(true);
    // The old panel goes before its copies, its feed before it; a window
    // keeps what its feed recorded.
    keep_feed_files();
    feed_.reset();
    run_.reset();
    sim_.reset();
    panel_ = std::move(panel);
    copies_ = std::move(copies);
    sim_ = std::make_unique<Simulator>(panel_->variables());
    if (scenario_) {
        RunSettings rs;
        rs.keep_snapshots = false;
        run_ = std::make_unique<ScenarioRun>(*panel_, *sim_, *scenario_, rs);
        // The new run has a log of its own, read from its first line.
        scenario_log_taken_ = 0;
    }
    // The stand-in's answers: with a click's line when a click sent them.
    auto inner = sim_->on_log;
    // `inner` was fetched after the run was made, so a handler installed by then still gets the
    // lines that come outside a click. Without one they go to the log.
    sim_->on_log = [this, inner](const std::string& line) {
        if (answers_) {
            answers_->push_back(line);
        } else if (inner) {
            inner(line);
        } else {
            note(line);
        }
    };
    if (settings_.feed) {
        // The window's clock keeps the pace: a sleep in the feed would stall the window.
        FeedRunSettings fs = settings_.feed_settings;
        fs.paced = false;
        feed_ = std::make_unique<FeedRun>(*panel_, fs, settings_.feed_warnings ? *settings_.feed_warnings : std::cerr);
        feed_->log = [this](const std::string& line) { note(line); };
        feed_->connect(panel_->variables());
        feed_time_ = 0.0;
    }
    tokens_ = tokens_read(*panel_);
    failure_keys_ = ::failure_keys(*panel_);
    areas_ = mouse_areas(*panel_);
    expectations_.clear();
    // Nothing noted yet for the new panel, so a fault it shares with the old one is logged again.
    // The log itself and its serial go on across a restart.
    faults_noted_.assign(panel_->gauges().size(), std::string());
    painter_.invalidate();
    updates_ = 0;
    status_.clear();
    warnings_ = warnings;
    for (const std::string& w : warnings) note(w);
    note("panel " + settings_.panel_path + ", " + std::to_string(panel_->gauges().size()) + " gauges, " +
         printed("%g", rate()) + " updates per second" +
         (scenario_ ? ", scenario " + settings_.scenario_path : std::string()));
    // Picks up what the run has logged before its first step, if anything.
    take_scenario_log();
}

void LivePanel::restart()
{
    start();
}

void LivePanel::report(const std::string& lines)
{
    bool first = true;
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        // Empty lines are skipped and do not count as the first: "a\n\nb" logs two lines and sets
        // the status to "a".
        if (end > at) {
            note(lines.substr(at, end - at));
            if (first) status_ = log_.back();
            first = false;
        }
        at = end + 1;
    }
}

void LivePanel::note(const std::string& line)
{
    log_.push_back(line);
    // Counts dropped lines too, so the oldest kept line has index log_serial_ - log_.size(): after
    // 2005 lines, 2000 are kept and the oldest is number 5, counting from 0.
    ++log_serial_;
    if (log_.size() > max_log) log_.pop_front();
}

void LivePanel::take_scenario_log()
{
    if (!run_) return;
    const auto& lines = run_->result().log;
    // The position is a member, so each call goes on where the last one stopped and no line is
    // taken twice.
    for (; scenario_log_taken_ < lines.size(); ++scenario_log_taken_) {
        const std::string& line = lines[scenario_log_taken_];
        note(line);
        // Expectations are told by their text alone, so this must match the wording of the
        // scenario's log.
        if (line.find("  expect ") != std::string::npos) expectations_.push_back(line);
    }
}

std::string LivePanel::scenario_state() const
{
    if (!run_) return "";
    const ScenarioResult& r = run_->result();
    // Met is what remains of those checked: 5 with 2 failed prints 3 met.
    return printed("scenario %.1f of %g s, %d expectations met, %d failed%s", run_->time(), scenario_->end,
                   r.expectations - r.failed, r.failed, run_->done() ? ", ended" : "");
}

std::vector<std::string> LivePanel::scenario_failures() const
{
    return run_ ? run_->result().failures : std::vector<std::string>();
}

void LivePanel::update()
{
    if (feed_) {
        // The feed's time is the panel's: a pause holds a replay where it is.
        feed_time_ = double(updates_) / rate();
        // The time comes from the update count, not from a running sum, so it gathers no rounding
        // error: update 45 at 30 per second is 1.5 s.
        feed_->before_update(feed_time_);
    }
    // Runs after the feed's packets, so a token the hook sets is the later of the two.
    if (before_update) before_update(*this);
    // After the scenario has ended the panel goes on with plain frames.
    if (run_ && !run_->done()) {
        run_->step();
        if (!run_->result().fault.empty()) status_ = run_->result().fault;
    } else {
        panel_->frame();
    }
    if (feed_) feed_->after_update(feed_time_);
    // Counted only now, so that both feed calls of one update get the same time.
    ++updates_;
    take_scenario_log();
    note_new_faults();
}

// A gauge's fault is news at once: in the log, and the status line's.
void LivePanel::note_new_faults()
{
    const auto& gauges = panel_->gauges();
    faults_noted_.resize(gauges.size());
    for (size_t i = 0; i < gauges.size(); ++i) {
        const std::string& fault = gauges[i].fault;
        // A lasting fault is logged once instead of at every update; a different line from the
        // same gauge is news again.
        if (fault.empty() || fault == faults_noted_[i]) continue;
        faults_noted_[i] = fault;
        status_ = fault;
        note(fault);
    }
}

FeedStatus LivePanel::feed_status() const
{
    // Judged at the time of the last update, so the status does not age while the panel is paused.
    return feed_ ? feed_->feed().status(feed_time_) : FeedStatus::waiting;
}

std::string LivePanel::feed_state() const
{
    if (!feed_) return "";
    return printed("feed %s, %ld packets applied", status_name(feed_status()), feed_->feed().counts().applied);
}

void LivePanel::click(int x, int y)
{
    if (on_input) on_input({Input::click, x, y});
    PanelClick c;
    std::vector<std::string> said;
    // While this is set, the simulator's answers are held back, to be logged indented below the
    // line of the click that caused them. It points at a local and so must not outlive this call.
    answers_ = &said;
    panel_->click(x, y, &c);
    answers_ = nullptr;
    note(panel_->describe(c));
    for (const std::string& line : said) note("  " + line);
    note_new_faults();
}

LivePanel::Hover LivePanel::hover(int x, int y) const
{
    Hover h;
    const PanelClick c = panel_->locate(x, y);
    h.gauge = c.gauge;
    if (c.gauge < 0) return h;
    const PanelGauge& g = panel_->gauges()[c.gauge];
    h.text = panel_->label(c.gauge);
    // A faulted gauge shows its label only; area and cursor stay -1.
    if (!g.fault.empty()) return h;
    h.area = c.area;
    if (c.area >= 0) {
        h.cursor = g.gauge->mouse().records[c.area]->cursor;
        h.text += ", area " + std::to_string(c.area) + ": " + area_action(*panel_, c.gauge, c.area);
    }
    return h;
}

void LivePanel::set_token(uint32_t token, double value)
{
    if (on_input) on_input({Input::set, 0, 0, token, value});
    sim_->set(token, value);
}

void LivePanel::set_failure(uint32_t key, bool on)
{
    if (on_input) on_input({Input::failure, 0, 0, key, 0.0, on});
    panel_->failures().set(key, on);
    note(std::string(on ? "failure " : "repair of failure ") + hex(key));
}

void LivePanel::move_gauge(size_t gauge, int x, int y, int width)
{
    panel_->move_gauge(gauge, x, y, width);
    painter_.invalidate();
    // The areas are taken from the panel's layout and would still describe the old place.
    areas_ = mouse_areas(*panel_);
}

std::vector<std::pair<int, std::string>> LivePanel::faults() const
{
    std::vector<std::pair<int, std::string>> list;
    const auto& gauges = panel_->gauges();
    for (size_t i = 0; i < gauges.size(); ++i) {
        if (!gauges[i].fault.empty()) list.emplace_back(static_cast<int>(i), gauges[i].fault);
    }
    return list;
}

const Canvas* LivePanel::paint(std::vector<Box>& changed)
{
    changed.clear();
    const Canvas* picture = painter_.paint(*panel_);
    if (!picture) {
        status_ = painter_.error();
        return nullptr;
    }
    changed = painter_.changed();
    return picture;
}

bool LivePanel::reload_changed_modules()
{
    bool any = false;
    for (const ModuleCopies::Change& c : copies_->poll()) {
        // Set for a failed reload as well, so the refresh below and the return value cover any
        // change that was seen.
        any = true;
        if (!c.problem.empty()) {
            status_ = "reload of " + copies_->original(c.index) + " failed: the file " + c.problem +
                      "; the module loaded before goes on";
            note(status_);
            continue;
        }
        // Asked before the reload, while the module still runs from the old copy. Only one copy is
        // given up: the old one on success, the new one if loading throws.
        const std::string old = panel_->modules()[c.index]->path();
        try {
            panel_->reload_module(c.index, c.copy);
            note("reloaded " + copies_->original(c.index));
            copies_->release(old);
            status_.clear();
        } catch (const HostError& e) {
            status_ = "reload of " + copies_->original(c.index) + " failed: " + e.what();
            note(status_);
            copies_->release(c.copy);
        }
    }
    if (any) {
        painter_.invalidate();
        areas_ = mouse_areas(*panel_);
        // A reloaded module may read other tokens and keys.
        tokens_ = tokens_read(*panel_);
        failure_keys_ = ::failure_keys(*panel_);
        // Forgets the noted line of each gauge that is now without a fault, so the same fault
        // coming back later is logged again.
        for (size_t i = 0; i < faults_noted_.size() && i < panel_->gauges().size(); ++i) {
            if (panel_->gauges()[i].fault.empty()) faults_noted_[i].clear();
        }
        note_new_faults();
    }
    return any;
}
