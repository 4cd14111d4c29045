/*
 * Drives a panel from a simulator feed, either live over UDP or from a recording sent into the
 * feed's own port. The constructor reads the mapping, sets up either the event link or the
 * replayer, and refuses bad output paths before it opens the recording or the trace. Each step
 * then has two halves: before_update waits for the wall clock, moves packets and polls the feed
 * into the panel's variables, and after_update looks for switches that turned back and writes the
 * trace. Both set now_, which stamps the key events sent.
 */
#include "feed/feed_run.h"

#include <windows.h>

#include "base/clock.h"
#include "base/error.h"
#include "base/error_line.h"
#include "base/file_path.h"
#include "base/partial_file.h"
#include "base/printed.h"
#include "panel/vocabulary.h"

namespace {

// "bellhurst" of "modules/bellhurst.gau", as a mapping names a module.
std::string module_stem(const std::string& module)
{
    std::string name = file_name_of(module);
    // Only the exact lower-case ending is cut, and a file named just ".gau" keeps its name.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gau") == 0) name.resize(name.size() - 4);
    return name;
}

}  // namespace

// A replay asks for port 0, so the system picks a free one and feed_.port() tells the replayer
// where to send. feed_ is built before the body runs, which inputs() below relies on for the
// protocol's path.
FeedRun::FeedRun(Panel& panel, const FeedRunSettings& s, std::ostream& err)
    : panel_(panel), settings_(s), err_(err), feed_(read_feed_mapping(s.mapping_path), s.replay ? 0 : s.port)
{
    const GenericProtocol& protocol = feed_.mapping().protocol;
    if (s.replay) {
        replayer_ = std::make_unique<Replayer>(read_recording(s.replay_path), protocol, feed_.port());
    } else {
        // With no port given, a feed on 5700 sends its events to 5701; a feed on 65535 would need
        // 65536, which does not exist.
        const int events_port = s.events_port ? s.events_port : s.port + 1;
        if (events_port > 65535) throw HostError("panelhost: --feed flightgear:65535 needs an --events-port");
        events_ = std::make_unique<EventLink>(protocol, events_port);
    }
    // An output is never written over one of the run's own inputs.
    for (const auto& [option, path] : {std::pair{"--record", s.record_path}, std::pair{"--trace", s.trace_path}}) {
        if (path.empty()) continue;
        if (const std::string refused = output_over_input(option, path, inputs()); !refused.empty()) {
            throw HostError(refused);
        }
    }
    // Names spelled alike are refused even if same_file does not report them as one file.
    if (!s.record_path.empty() && !s.trace_path.empty() &&
        (same_file(s.record_path, s.trace_path) || s.record_path == s.trace_path)) {
        throw HostError("panelhost: --record and --trace name the same file " + quote_input(s.record_path, 120));
    }
    // The outputs are opened only after the checks above, so a refused run has not touched them.
    if (!s.record_path.empty()) feed_.record(s.record_path);
    if (!s.trace_path.empty()) trace_ = std::make_unique<PanelTrace>(s.trace_path, panel);
    // The callback holds this, so the run has to stay at one address while the feed can warn.
    feed_.on_warning = [this](const std::string& line) {
        err_ << line << "\n";
        note(line);
    };
    const FeedMapping& m = feed_.mapping();
    for (const MapWatch& w : m.watches) {
        for (size_t g = 0; g < panel.gauges().size(); ++g) {
            const PanelGauge& pg = panel.gauges()[g];
            if (!pg.gauge || module_stem(pg.line.module) != w.module) continue;
            const auto& elements = pg.gauge->layout().elements;
            // The cast turns a negative element number into a huge one, so this one test refuses
            // both ends of the range.
            if (size_t(w.element) >= elements.size()) {
                throw HostError(printed("%s:%d: %s has no element %d (%d elements)", m.path.c_str(), w.line,
                                        pg.line.module.c_str(), w.element, int(elements.size())));
            }
            // One watch gives an entry for each gauge of its module. The pointer goes into the
            // mapping that feed_ owns, whose watches must stay put. Starting from the present
            // image flag means an element already hidden at the start sends nothing.
            watched_.push_back({&w, g, (elements[w.element].record->image_flags & image_flag_hidden) != 0});
        }
    }
}

void FeedRun::send(const KeyEvent& e, const std::string& why)
{
    if (events_) {
        events_->send(e, now_);
        note(describe(e) + why + ": sent to FlightGear (UDP 127.0.0.1:" + std::to_string(events_->port()) + ")");
    } else {
        note(describe(e) + why + ": not sent, a replay takes nothing back");
    }
}

// A switch its gauge turns back without a key event: the mapping says
// which event the simulator needs then.
void FeedRun::watch_elements()
{
    for (Watched& w : watched_) {
        const PanelGauge& pg = panel_.gauges()[w.gauge];
        if (!pg.gauge) continue;
        const bool hidden = (pg.gauge->layout().elements[w.watch->element].record->image_flags & image_flag_hidden) != 0;
        // Only the change from shown to hidden sends the event; an element that stays hidden does
        // not repeat it, and one shown again is ready for the next time.
        if (hidden && !w.hidden) {
            send({w.watch->event, 0}, printed(" (%s element %d hidden, %s:%d)", pg.line.key.c_str(), w.watch->element,
                                             feed_.mapping().path.c_str(), w.watch->line));
        }
        w.hidden = hidden;
    }
}

std::vector<std::string> FeedRun::inputs() const
{
    std::vector<std::string> files = settings_.run_inputs;
    files.push_back(settings_.mapping_path);
    files.push_back(feed_.mapping().protocol.path);
    if (settings_.replay) files.push_back(settings_.replay_path);
    return files;
}

bool FeedRun::commit(std::string& fault)
{
    // The recording goes first; if it cannot be moved into place, the trace is not committed
    // either.
    if (!feed_.commit_recording(fault)) return false;
    return !trace_ || trace_->commit(fault);
}

void FeedRun::connect(Variables& variables)
{
    variables.key_event_sink = [this](const KeyEvent& e) { send(e, ""); };
}

FeedRun::~FeedRun()
{
    // The sink captured this, so it is cleared before the object goes and a later key event cannot
    // call into it.
    panel_.variables().key_event_sink = nullptr;
}

void FeedRun::note(const std::string& line)
{
    if (log) log(line);
}

void FeedRun::before_update(double now)
{
    now_ = now;
    // The wall clock starts at the first update and not in the constructor, so time spent loading
    // does not count against the pace.
    if (!started_) {
        started_ = true;
        wall_start_ = seconds_now();
        note(replayer_ ? printed("feed: replaying %s (%.1f s, %d packets) into UDP 127.0.0.1:%d",
                                 settings_.replay_path.c_str(), replayer_->length(),
                                 int(replayer_->recording().packets.size()), feed_.port())
                       : printed("feed: listening on UDP 127.0.0.1:%d, key events to 127.0.0.1:%d", feed_.port(),
                                 events_->port()));
    }
    // The wall clock keeps the pace: live always, a replay unless unpaced.
    const double pace = replayer_ ? settings_.speed : 1.0;
    // A pace of 0 skips the wait, and with it the division below.
    if (settings_.paced && pace > 0) {
        // Measured from the start and not from the last step, so late wake-ups do not add up. At
        // speed 2, the step for second 10 is due 5 seconds after the start.
        const double due = wall_start_ + now / pace;
        const double wait = due - seconds_now();
        if (wait > 0) Sleep(static_cast<DWORD>(wait * 1000.0));
    }
    // Due packets are sent before the feed is polled, so that this same step can pick them up.
    if (replayer_) replayer_->send_due(now);
    if (events_) events_->poll(now);
    feed_.poll(now, panel_.variables());
    const FeedStatus s = feed_.status(now);
    // Only a change of status is logged. shown_ begins as waiting, so a feed that has yet to
    // deliver anything adds no line.
    if (s != shown_) {
        shown_ = s;
        if (s == FeedStatus::live) {
            note(printed("feed live, simulation clock %.2f s", feed_.clock()));
        } else if (s == FeedStatus::stopped) {
            note(printed("feed stopped: nothing for %.1f s, the gauges hold", feed_.stop_after()));
        } else {
            note("feed waiting: a new source (" + feed_.new_source_reason() +
                 "), the gauges hold until its clock moves");
        }
    }
}

void FeedRun::after_update(double now)
{
    now_ = now;
    watch_elements();
    // The simulation time of the values shown, to compare with the simulator's own.
    if (trace_) trace_->write(now, printed("clock=%.3f", feed_.clock()));
}

std::string FeedRun::summary() const
{
    const FeedCounts& c = feed_.counts();
    return printed("feed: %ld packets received, %ld applied, %ld before the simulation ran, %ld malformed, "
                   "%ld fields unreadable, %ld out of range, %ld from elsewhere dropped, %ld new sources; status %s",
                   c.received, c.applied, c.not_running, c.malformed, c.unparsable, c.out_of_range, c.wrong_source,
                   c.new_sources, status_name(feed_.status(now_)));
}
