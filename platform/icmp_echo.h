#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace vl {

// What became of one echo request, in the kinds the program tells apart.
enum class EchoReplyKind
{
    Reply = 0,       // an echo reply arrived
    Error = 1,       // no request could be sent (no host, no address, no socket)
    TimedOut = 2,    // nothing answered within the time-out
    Unreachable = 3, // a router or the host reported the destination unreachable
    Other = 4,       // another ICMP report about the request (time exceeded and the like)
};

struct EchoResult
{
    EchoReplyKind kind = EchoReplyKind::Error;
    QString replyFrom; // the dotted address that answered or reported
    int roundTripMs = 0;
    // Why no request was sent (kind Error); for logs and tests, never shown as the result.
    QString error;
};

// One ICMP echo request over IPv4 with empty data and sequence number 0, waited for at most
// receiveTimeoutMs. Tests put a fake in its place.
class IcmpEcho
{
public:
    virtual ~IcmpEcho() = default;
    virtual EchoResult echo(const QString& host, int receiveTimeoutMs) = 0;
};

// The system's echo: an unprivileged ICMP datagram socket where net.ipv4.ping_group_range lets
// the process's group open one, else a raw ICMP socket (which needs CAP_NET_RAW). The host name
// is resolved for IPv4 only; the lookup itself has the resolver's own time limits.
class SystemIcmpEcho final : public IcmpEcho
{
public:
    EchoResult echo(const QString& host, int receiveTimeoutMs) override;
};

// The echo request as it goes on the wire: type 8, code 0, checksum, identifier, sequence.
QByteArray icmpEchoRequest(std::uint16_t identifier, std::uint16_t sequence);

// One packet read from an ICMP socket, as far as it concerns the request with this identifier
// and sequence: its kind, or nothing when it is about something else (another program's echo,
// the request itself seen on the loopback). withIpHeader: a raw socket's packet, which begins
// with the IP header; a datagram socket's begins with the ICMP header, and its kernel has
// already matched the identifier.
std::optional<EchoReplyKind> classifyIcmpPacket(const QByteArray& packet, bool withIpHeader,
                                                std::uint16_t identifier, std::uint16_t sequence);

} // namespace vl
