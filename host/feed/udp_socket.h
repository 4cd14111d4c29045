// A UDP socket on the loopback network only: bound to a 127.x.y.z
// address, sending to one. Receiving never waits.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

constexpr uint32_t loopback_address = 0x7F000001;  // 127.0.0.1, host order

// A socket that cannot be had (a port in use): a fault of the run, not of
// its input files.
struct NetworkError : HostError {
    using HostError::HostError;
};

class UdpSocket {
public:
    // Bound to address:port (port 0: any free one). Throws HostError for
    // an address outside 127.0.0.0/8, NetworkError for a port that cannot
    // be had.
    explicit UdpSocket(int port = 0, uint32_t address = loopback_address);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    int port() const { return port_; }
    // One datagram if one waits; its sender's address (host order) and port.
    bool receive(std::string& data, uint32_t& from, int& from_port);
    // False when the system refused it.
    bool send_to(const std::string& data, int port, uint32_t address = loopback_address);

private:
    uintptr_t socket_;
    int port_ = 0;
};

// "127.0.0.1"
std::string dotted(uint32_t address);
