// The key events the gauges send, on to FlightGear through the generic
// protocol's input block: each event with the link's sender number (the
// port it sends from, which no other panel on this machine has while it
// runs) and a serial that grows by one, sent to 127.0.0.1:port and sent
// again every half second, four times, so a lost datagram costs a moment,
// not the press. FlightGear's side (the bridge) acts once per serial of
// each sender, however many panels share its input; a FlightGear started
// afresh meanwhile would take the last one again, hence not for ever.
#pragma once

#include <cstdint>
#include <string>

#include "feed/generic_protocol.h"
#include "feed/udp_socket.h"
#include "runtime/variables.h"

class EventLink {
public:
    static constexpr double resend_every = 0.5;
    static constexpr int resends = 4;

    // The input block must hold exactly the three chunks of the bridge
    // (/panel-bridge/event, /panel-bridge/sender, /panel-bridge/serial),
    // the serial last: the bridge acts when it is written, so the others
    // must be in place by then. Throws HostError otherwise.
    EventLink(const GenericProtocol& protocol, int port);

    void send(const KeyEvent& event, double now);
    // Sends the last event again when it is due.
    void poll(double now);
    long sent() const { return sent_; }
    int port() const { return port_; }
    int sender() const { return socket_.port(); }
    // The datagram for one event.
    std::string packet(uint32_t event, uint32_t serial) const;

private:
    ProtocolBlock input_;
    int port_;
    UdpSocket socket_;
    uint32_t serial_;
    std::string last_;
    double last_at_ = 0.0;
    int resent_ = 0;
    long sent_ = 0;
};
