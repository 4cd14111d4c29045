/*
 * Sends a recording's packets to a local UDP port as their times come, putting back the line
 * separator that recording left off. The constructor insists on the same fields in the same order.
 */
#include "feed/replayer.h"

#include "base/error.h"

Replayer::Replayer(Recording recording, const GenericProtocol& protocol, int port)
    : recording_(std::move(recording)), line_end_(protocol.line_separator), port_(port)
{
    if (recording_.fields != field_nodes(protocol)) {
        throw HostError(recording_.path + ": recorded with other fields than " + protocol.path + " sends");
    }
}

int Replayer::send_due(double elapsed)
{
    int sent = 0;
    // The margin absorbs rounding: 0.1 added ten times falls just short of 1.0, yet a packet at
    // 1.000 is due.
    while (next_ < recording_.packets.size() && recording_.packets[next_].time <= elapsed + 1e-9) {
        socket_.send_to(recording_.packets[next_++].text + line_end_, port_);
        ++sent;
    }
    return sent;
}
