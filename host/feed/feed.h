// A live feed into the panel: packets of a FlightGear generic protocol
// received on 127.0.0.1 (nothing else is listened on), taken apart through
// a mapping file and set into the panel's variables.
//
// Sound against a live source: a packet from any other address is
// dropped; packets whose simulation clock stands still (before the
// simulation runs, or paused) set nothing; a clock that goes back, or
// packets from another port, are a new source (a simulator started
// afresh), whose first packets set nothing until its clock moves in step
// with its packets; a field that
// does not parse or lies out of range leaves its token as it was, and is
// counted and warned about once; between packets, and after the last,
// every token holds.
//
//   Feed feed(read_feed_mapping("feeds/c172p.map"), port);
//   each frame: feed.poll(now, panel.variables()); ... feed.status(now)
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "feed/feed_mapping.h"
#include "feed/feed_recording.h"
#include "feed/udp_socket.h"
#include "runtime/variables.h"

enum class FeedStatus {
    waiting,  // nothing applied yet from this source
    live,     // a packet applied within the last stop_after() seconds
    stopped,  // it was live, and nothing since
};
const char* status_name(FeedStatus status);  // "waiting", "live", "stopped"

struct FeedCounts {
    long received = 0;      // datagrams from 127.0.0.1
    long applied = 0;       // packets that set tokens
    long not_running = 0;   // the simulation clock had not moved
    long wrong_source = 0;  // from any other address: dropped
    long malformed = 0;     // wrong field count or no clock: dropped
    long unparsable = 0;    // fields
    long out_of_range = 0;  // fields
    long new_sources = 0;   // restarts: the clock went back, or another port sent
};

class Feed {
public:
    // Seconds without a packet applied before the status is stopped: at
    // least this, more for a source that is slow or stalls now and then
    // (stop_after()).
    static constexpr double stop_after_least = 0.5;
    static constexpr double stop_after_most = 10.0;
    // How far back the source's gaps are remembered.
    static constexpr double gap_memory = 60.0;
    // A new source's clock must move this many packets in a row, by no
    // more than settle_step each, before its values count: FlightGear
    // started afresh ticks its clock by whole seconds while it loads, its
    // values still those of a standing start.
    static constexpr int settle_packets = 3;
    static constexpr double settle_step = 0.5;

    // Listens on 127.0.0.1:port (0: any free port). Throws HostError.
    Feed(FeedMapping mapping, int port);
    ~Feed();

    int port() const { return socket_.port(); }
    const FeedMapping& mapping() const { return mapping_; }
    // Every datagram from 127.0.0.1 goes to the file too. Throws HostError.
    void record(const std::string& path);
    // Moves the recording into place (it is written under a temporary
    // name until then); false with a line.
    bool commit_recording(std::string& fault);

    // Takes every datagram that waits and applies each in turn. `now` in
    // seconds on the caller's clock, the same for status(). Returns how
    // many packets were applied.
    int poll(double now, Variables& variables);
    // One datagram as it came, with its sender's address (host order) and
    // port: what poll does with each.
    void receive(const std::string& data, uint32_t from, int from_port, double now, Variables& variables);
    FeedStatus status(double now) const;
    // The stopped threshold for this source: 4 times its mean gap between
    // packets applied, or twice its longest gap of the last gap_memory
    // seconds, whichever is more, within stop_after_least and _most.
    double stop_after() const { return stop_after_; }
    // Why the source counts as new, the last time it did ("" if never).
    const std::string& new_source_reason() const { return new_source_reason_; }
    const FeedCounts& counts() const { return counts_; }
    // The simulation clock of the packet applied last.
    double clock() const { return clock_; }
    // The packet applied last, as received.
    const std::string& last_packet() const { return last_packet_; }

    // Each kind of fault once, field by field, as one line.
    std::function<void(const std::string&)> on_warning;

private:
    void take(const std::string& packet, int from_port, double now, Variables& variables);
    void new_source(const std::string& reason);
    void note_gap(double now);
    void warn(const std::string& key, const std::string& line);

    FeedMapping mapping_;
    UdpSocket socket_;
    std::unique_ptr<FeedRecorder> recorder_;
    FeedCounts counts_;
    std::set<std::string> warned_;
    bool have_clock_ = false;
    double seen_clock_ = 0.0;  // of the packet before, applied or not
    double clock_ = 0.0;
    int source_port_ = 0;  // of the packet before
    int settling_ = 0;     // packets a new source's clock must still move in step
    bool ever_applied_ = false;  // from this source
    double applied_at_ = 0.0;
    std::deque<std::pair<double, double>> gaps_;  // (when, seconds since the applied packet before)
    double gap_sum_ = 0.0;
    double stop_after_ = stop_after_least;
    std::string new_source_reason_;
    std::string last_packet_;
};
