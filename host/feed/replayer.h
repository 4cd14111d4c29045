// Plays a recording back into a feed the way FlightGear sent it: each
// packet as a UDP datagram to 127.0.0.1:port, when its time comes.
#pragma once

#include <string>

#include "feed/feed_recording.h"
#include "feed/udp_socket.h"

class Replayer {
public:
    // Throws HostError when the recording was made with other fields than
    // `protocol` sends.
    Replayer(Recording recording, const GenericProtocol& protocol, int port);

    // Sends every packet whose time is at most `elapsed` seconds into the
    // recording; returns how many it sent now.
    int send_due(double elapsed);
    bool done() const { return next_ >= recording_.packets.size(); }
    double length() const { return recording_.packets.back().time; }
    const Recording& recording() const { return recording_; }
    size_t sent() const { return next_; }

private:
    Recording recording_;
    std::string line_end_;
    int port_;
    UdpSocket socket_;
    size_t next_ = 0;
};
