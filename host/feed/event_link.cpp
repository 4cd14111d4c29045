/*
 * Turns a key event into a datagram laid out by the protocol's input block and repeats it on a
 * timer. The constructor checks the block, so packet can rely on three known nodes; send and poll
 * share the last datagram, its time and its resend count, and repeats go out only as poll is
 * called.
 */
#include "feed/event_link.h"

#include <windows.h>

#include "base/clock.h"
#include "base/error.h"

namespace {

const char* const event_node = "/panel-bridge/event";
const char* const sender_node = "/panel-bridge/sender";
const char* const serial_node = "/panel-bridge/serial";

}  // namespace

EventLink::EventLink(const GenericProtocol& protocol, int port)
    : input_(protocol.input),
      port_(port),
      // Not from 1: FlightGear may still hold the serial of a run before.
      serial_(static_cast<uint32_t>(static_cast<uint64_t>(wall_seconds() * 1000.0) & 0x3FFFFFFF))
{
    int event = 0, sender = 0, serial = 0;
    for (const ProtocolField& f : input_.fields) {
        event += f.node == event_node;
        sender += f.node == sender_node;
        serial += f.node == serial_node;
    }
    // The size is tested first, so back() is not reached on an empty list.
    if (input_.fields.size() != 3 || event != 1 || sender != 1 || serial != 1 ||
        input_.fields.back().node != serial_node) {
        throw HostError(protocol.path + ": the <input> block must send " + event_node + ", " + sender_node + " and " +
                        serial_node + " (the serial last), nothing else");
    }
}

std::string EventLink::packet(uint32_t event, uint32_t serial) const
{
    std::string text;
    for (const ProtocolField& f : input_.fields) {
        if (!text.empty()) text += input_.var_separator;
        text += std::to_string(f.node == event_node ? event : f.node == sender_node ? uint32_t(sender()) : serial);
    }
    return text + input_.line_separator;
}

void EventLink::send(const KeyEvent& e, double now)
{
    // The finished text is kept, so each resend carries the same serial. A new event replaces the
    // one before, even with resends left.
    last_ = packet(e.id, ++serial_);
    last_at_ = now;
    resent_ = 0;
    socket_.send_to(last_, port_);
    ++sent_;
}

void EventLink::poll(double now)
{
    if (last_.empty() || resent_ >= resends || now - last_at_ < resend_every) return;
    // Counted from now, so a late poll delays the rest instead of sending them in a burst.
    last_at_ = now;
    ++resent_;
    socket_.send_to(last_, port_);
}
