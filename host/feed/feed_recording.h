// A recorded feed: the packets as they were received, each with its time
// in seconds from the first, and the fields the protocol sent then, so a
// replay into a different protocol is refused instead of misread.
//
//   # panelhost feed recording
//   fields /sim/time/elapsed-sec,/instrumentation/...
//   0.000 12.050,101.37,...
//   0.052 12.100,101.35,...
//
// A packet's newline, carriage return, tab and backslash are written \n,
// \r, \t and \\; the protocol's line separator at its end is left off.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/partial_file.h"
#include "feed/generic_protocol.h"

// The largest recording read, and the most a live run writes.
constexpr size_t max_recording_file = 256u << 20;

struct Recording {
    std::string path;
    std::vector<std::string> fields;
    struct Packet {
        double time;
        std::string text;
    };
    std::vector<Packet> packets;
};

// The protocol's fields, as a recording's fields line holds them.
std::vector<std::string> field_nodes(const GenericProtocol& protocol);

// Throws HostError "FILE:LINE: fault".
Recording read_recording(const std::string& path);

class FeedRecorder {
public:
    // Throws HostError when the file cannot be made. It is written under a
    // temporary name until commit().
    FeedRecorder(const std::string& path, const GenericProtocol& protocol, size_t limit = max_recording_file);
    // time: seconds on any clock; written from the first packet's. False
    // once the recording is full (`limit` bytes): the packet and those
    // after it are not written.
    bool write(double time, const std::string& packet);
    bool ok() const { return static_cast<bool>(out_); }
    bool full() const { return full_; }
    const std::string& path() const { return path_; }
    long packets() const { return packets_; }
    // Moves the recording into place; false with a line.
    bool commit(std::string& fault);

private:
    std::string path_;
    PartialFile file_;
    size_t bytes_ = 0, limit_;
    bool full_ = false;
    std::string line_end_;
    std::ostream& out_;
    double first_ = 0.0;
    long packets_ = 0;
};
