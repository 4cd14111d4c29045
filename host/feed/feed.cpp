#include "feed/feed.h"

#include <chrono>

#include "feed/feed_packet.h"
#include "base/printed.h"

namespace {

double steady_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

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

void Feed::warn(const std::string& key, const std::string& line)
{
    if (!warned_.insert(key).second) return;
    if (on_warning) on_warning("panelhost: feed: " + line + " (counted; said once)");
}

int Feed::poll(double now, Variables& variables)
{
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
    if (recorder_) recorder_->write(steady_seconds(), data);
    take(data, now, variables);
}

void Feed::take(const std::string& packet, double now, Variables& variables)
{
    const DecodedPacket p = decode_packet(mapping_, packet);
    if (!p.ok) {
        ++counts_.malformed;
        warn("packet", "a packet dropped: " + p.fault);
        return;
    }
    // The clock must have moved since the packet before: frozen values
    // come before the simulation runs, and while it is paused.
    const bool running = have_clock_ && p.clock != seen_clock_;
    have_clock_ = true;
    seen_clock_ = p.clock;
    if (!running) {
        ++counts_.not_running;
        return;
    }
    clock_ = p.clock;
    for (const BadField& b : p.bad) {
        const MapLine& ml = mapping_.lines[b.mapping_line];
        const bool range = b.fault == FieldFault::out_of_range;
        (range ? counts_.out_of_range : counts_.unparsable)++;
        warn((range ? "range " : "parse ") + std::to_string(ml.field),
             printed("%s:%d: %s: %s; %s keeps its value", mapping_.path.c_str(), ml.line, ml.node.c_str(),
                     b.detail.c_str(), ml.token_name.c_str()));
    }
    for (auto [token, value] : p.values) variables.set(token, value);
    ++counts_.applied;
    ever_applied_ = true;
    applied_at_ = now;
    last_packet_ = packet;
}

FeedStatus Feed::status(double now) const
{
    if (!ever_applied_) return FeedStatus::waiting;
    return now - applied_at_ <= stop_after ? FeedStatus::live : FeedStatus::stopped;
}
