/*
 * Takes datagrams off the loopback socket and turns those of a running simulation into variable
 * values. poll drains the socket through receive, which checks the sender and records, and then
 * take, which decodes, judges the clock and sets the variables. The clock seen last and the
 * settling count decide whether a packet is applied; the gaps between applied packets give the
 * threshold that status compares with.
 */
#include "feed/feed.h"

#include <algorithm>

#include "base/clock.h"
#include "feed/feed_packet.h"
#include "base/error_line.h"
#include "base/input_file.h"
#include "base/printed.h"

const char* status_name(FeedStatus s)
{
    switch (s) {
    case FeedStatus::waiting: return "waiting";
    case FeedStatus::live: return "live";
    case FeedStatus::stopped: return "stopped";
    }
    return "?";
}

Feed::Feed(FeedMapping mapping, int port) : mapping_(std::move(mapping)), socket_(port) {}

Feed::~Feed() = default;

void Feed::record(const std::string& path)
{
    recorder_ = std::make_unique<FeedRecorder>(path, mapping_.protocol);
}

bool Feed::commit_recording(std::string& fault)
{
    return !recorder_ || recorder_->commit(fault);
}

void Feed::warn(const std::string& key, const std::string& line)
{
    // The key alone decides what is said once: a later fault of the same kind in the same field
    // stays silent, even with another value.
    if (!warned_.insert(key).second) return;
    if (on_warning) on_warning(printable_line("panelhost: feed: " + line + " (counted; said once)"));
}

int Feed::poll(double now, Variables& variables)
{
    // The result is a difference of the counter, so packets dropped or found frozen are taken off
    // the socket but not included.
    const long before = counts_.applied;
    std::string data;
    uint32_t from = 0;
    int from_port = 0;
    // Bounded, so a flood cannot keep a frame from ending.
    for (int n = 0; n < 1000 && socket_.receive(data, from, from_port); ++n) receive(data, from, from_port, now, variables);
    return static_cast<int>(counts_.applied - before);
}

void Feed::receive(const std::string& data, uint32_t from, int from_port, double now, Variables& variables)
{
    if (from != loopback_address) {
        ++counts_.wrong_source;
        warn("source", printed("a packet from %s:%d dropped: only 127.0.0.1 is taken", dotted(from).c_str(), from_port));
        return;
    }
    ++counts_.received;
    // Written before decoding, so malformed and frozen packets are in the recording too.
    if (recorder_ && !recorder_->write(seconds_now(), data) && recorder_->full()) {
        warn("recording full", "the recording " + quote_input(recorder_->path(), 120) + " reached its limit of " +
                                   size_words(max_recording_file) + "; the packets after it are not recorded");
    }
    take(data, from_port, now, variables);
}

void Feed::new_source(const std::string& reason)
{
    ++counts_.new_sources;
    new_source_reason_ = reason;
    settling_ = settle_packets;
    // Puts status back to waiting, and keeps note_gap from measuring the time the restart took as
    // a gap of the new source.
    ever_applied_ = false;
    gaps_.clear();
    gap_sum_ = 0.0;
    stop_after_ = stop_after_least;
}

void Feed::note_gap(double now)
{
    if (ever_applied_) {
        const double gap = now - applied_at_;
        gaps_.push_back({now, gap});
        gap_sum_ += gap;
    }
    // The sum must shrink with each gap that leaves the deque, or the mean drifts away from the
    // gaps remembered.
    while (!gaps_.empty() && gaps_.front().first < now - gap_memory) {
        gap_sum_ -= gaps_.front().second;
        gaps_.pop_front();
    }
    double longest = 0.0;
    for (const auto& g : gaps_) longest = std::max(longest, g.second);
    const double mean = gaps_.empty() ? 0.0 : gap_sum_ / double(gaps_.size());
    // Packets 0.1 s apart give max(0.4, 0.2), raised to the least of 0.5; a single stall of 2 s
    // among many of them gives 4.0 until it is forgotten.
    stop_after_ = std::clamp(std::max(4.0 * mean, 2.0 * longest), stop_after_least, stop_after_most);
}

void Feed::take(const std::string& packet, int from_port, double now, Variables& variables)
{
    const DecodedPacket p = decode_packet(mapping_, packet);
    if (!p.ok) {
        ++counts_.malformed;
        warn("packet", "a packet dropped: " + p.fault);
        return;
    }
    // A simulator started afresh sends from a port of its own and its
    // clock starts again: its first packets are as frozen as at the first
    // start, so it is waited for as then, not taken as the clock moving.
    if (have_clock_ && (p.clock < seen_clock_ || from_port != source_port_)) {
        new_source(from_port != source_port_
                       ? printed("packets from port %d, not %d", from_port, source_port_)
                       : printed("its clock went back from %.3f to %.3f s", seen_clock_, p.clock));
        // With no clock to compare with, this packet only sets the base for the next one.
        have_clock_ = false;
    }
    source_port_ = from_port;
    // The clock must have moved since the packet before: frozen values
    // come before the simulation runs, and while it is paused.
    bool running = have_clock_ && p.clock != seen_clock_;
    // After a restart, clocks of 0.0, 0.1, 0.2 and 0.3 set the base, then count 3 down to 2, 1 and
    // 0, so the packet at 0.3 is the first applied. A clock that stands still or jumps by 1.0 puts
    // the count back to 3.
    if (settling_ > 0) {
        const bool in_step = running && p.clock - seen_clock_ <= settle_step;
        settling_ = in_step ? settling_ - 1 : settle_packets;
        running = settling_ == 0;
    }
    have_clock_ = true;
    seen_clock_ = p.clock;
    if (!running) {
        ++counts_.not_running;
        return;
    }
    clock_ = p.clock;
    // A bad field does not stop the packet: the other tokens are still set and it counts as
    // applied.
    for (const BadField& b : p.bad) {
        const MapLine& ml = mapping_.lines[b.mapping_line];
        const bool range = b.fault == FieldFault::out_of_range;
        (range ? counts_.out_of_range : counts_.unparsable)++;
        warn((range ? "range " : "parse ") + std::to_string(ml.field),
             escape_input(mapping_.path, 200) + printed(":%d: ", ml.line) + ml.node + ": " + b.detail + "; " +
                 ml.token_name + " keeps its value");
    }
    for (auto [token, value] : p.values) variables.set(token, value);
    ++counts_.applied;
    // Must come before the two lines below, since it measures from the time of the applied packet
    // before.
    note_gap(now);
    ever_applied_ = true;
    applied_at_ = now;
    last_packet_ = packet;
}

FeedStatus Feed::status(double now) const
{
    if (!ever_applied_) return FeedStatus::waiting;
    return now - applied_at_ <= stop_after_ ? FeedStatus::live : FeedStatus::stopped;
}
