/*
 * Wraps a non-blocking UDP socket bound to a loopback address. The constructor checks the address
 * and port, starts Winsock, binds, and reads back the port it got. Addresses and ports are in host
 * byte order for callers and are swapped only at the system calls.
 */
#include "feed/udp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "base/error.h"
#include "base/printed.h"

namespace {

void start_winsock()
{
    // Runs once for the process; if it throws, the static stays unset and the next socket tries
    // again.
    static const bool started = [] {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw NetworkError("panelhost: the network library would not start");
        return true;
    }();
    (void)started;
}

sockaddr_in endpoint(uint32_t address, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(address);
    return a;
}

}  // namespace

std::string dotted(uint32_t a)
{
    return printed("%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
}

UdpSocket::UdpSocket(int port, uint32_t address) : socket_(INVALID_SOCKET)
{
    if ((address >> 24) != 127) throw HostError("panelhost: " + dotted(address) + " is not a loopback address");
    if (port < 0 || port > 65535) throw HostError(printed("panelhost: no UDP port %d", port));
    start_winsock();
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) throw NetworkError("panelhost: no UDP socket to be had");
    sockaddr_in a = endpoint(address, port);
    u_long nonblocking = 1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // The code is read before closesocket, which could replace it. The socket is closed by
        // hand because a constructor that throws gets no destructor call.
        const int code = WSAGetLastError();
        closesocket(s);
        throw NetworkError(printed("panelhost: cannot listen on UDP %s:%d (%s)", dotted(address).c_str(), port,
                                code == WSAEADDRINUSE ? "in use" : printed("error %d", code).c_str()));
    }
    ioctlsocket(s, FIONBIO, &nonblocking);
    int size = sizeof a;
    // With port 0 the system chose one, and this is how port_ learns it.
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    socket_ = s;
}

UdpSocket::~UdpSocket()
{
    if (socket_ != INVALID_SOCKET) closesocket(static_cast<SOCKET>(socket_));
}

bool UdpSocket::receive(std::string& data, uint32_t& from, int& from_port)
{
    // Larger than any UDP payload over IPv4, so no datagram is cut.
    char buffer[65536];
    sockaddr_in a{};
    int n = -1;
    // A refused earlier send is reported here on Windows: not a datagram.
    for (int tries = 0; n < 0 && tries < 64; ++tries) {
        int size = sizeof a;
        n = recvfrom(static_cast<SOCKET>(socket_), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&a), &size);
        if (n < 0 && WSAGetLastError() != WSAECONNRESET) return false;
    }
    if (n < 0) return false;
    data.assign(buffer, static_cast<size_t>(n));
    from = ntohl(a.sin_addr.s_addr);
    from_port = ntohs(a.sin_port);
    return true;
}

bool UdpSocket::send_to(const std::string& data, int port, uint32_t address)
{
    sockaddr_in a = endpoint(address, port);
    const int n = sendto(static_cast<SOCKET>(socket_), data.data(), static_cast<int>(data.size()), 0,
                         reinterpret_cast<sockaddr*>(&a), sizeof a);
    return n == static_cast<int>(data.size());
}
