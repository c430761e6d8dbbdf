/*
 * Sends one ICMP echo request and waits until something about it arrives or the time is up. The
 * host is resolved, a datagram or else a raw socket is opened, the packet is built and sent, and a
 * loop polls against a fixed deadline. Packets go through a classifier that drops what does not
 * concern the request; on a datagram socket, error reports come from the kernel's error queue
 * instead. The classifier and the packet builder work on bytes alone and need no socket.
 */
#include "icmp_echo.h"

#include <QRandomGenerator>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/errqueue.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vl {
namespace {

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kDestinationUnreachable = 3;
constexpr std::uint8_t kEchoRequest = 8;
constexpr int kIcmpHeaderSize = 8;
constexpr int kMinIpHeaderSize = 20;
// Room for the largest reply the request can bring back and an IP header with every option.
constexpr int kReceiveBufferSize = 1024 + 60;

// Reads a 16-bit word in network order: the bytes 0x12 0x34 give 0x1234. The casts keep a byte
// above 0x7f from being sign-extended where char is signed. The caller must have checked that
// offset + 1 lies inside the packet.
std::uint16_t at16(const QByteArray& bytes, qsizetype offset)
{
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes.at(offset)) << 8) |
                                      static_cast<std::uint8_t>(bytes.at(offset + 1)));
}

std::uint8_t at8(const QByteArray& bytes, qsizetype offset)
{
    return static_cast<std::uint8_t>(bytes.at(offset));
}

// The length of the IP header that begins at offset, or 0 when none fits there.
int ipHeaderLength(const QByteArray& bytes, qsizetype offset)
{
    // The first byte holds the version in its high half and the length in 32-bit words in its low
    // half: 0x45 is version 4 with 5 * 4 = 20 bytes. The size is tested first, so that this byte
    // exists before it is read.
    if (bytes.size() < offset + kMinIpHeaderSize || (at8(bytes, offset) >> 4) != 4)
        return 0;
    const int length = (at8(bytes, offset) & 0x0f) * 4;
    return length >= kMinIpHeaderSize && bytes.size() >= offset + length ? length : 0;
}

// Owns a descriptor and closes it on every way out of echo(). A negative one is accepted and left
// alone; copying is barred because two owners would close the same number twice.
class Socket
{
public:
    explicit Socket(int fd) : fd_(fd) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Reads errno, so it has to be called before another call can change it.
QString errnoText(const char* what)
{
    return QLatin1String(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

QString dotted(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return QString::fromLatin1(text);
}

std::optional<sockaddr_in> resolve(const QString& host, QString& error)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing each address once per type. Only the
    // first address found is used.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (status != 0 || !found) {
        error = QStringLiteral("cannot resolve: ") + QString::fromLocal8Bit(gai_strerror(status));
        return std::nullopt;
    }
    sockaddr_in address{};
    // Copied out before the list is freed. The AF_INET hint makes this a sockaddr_in.
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    return address;
}

// A report that the kernel queued for a datagram socket: the ICMP message about our request.
std::optional<EchoResult> readQueuedError(int fd)
{
    char control[512];
    char data[kReceiveBufferSize];
    sockaddr_in from{};
    iovec vector{data, sizeof data};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Takes from the error queue only and does not wait: an empty queue gives nothing, and echo()
    // goes on polling.
    if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
        return std::nullopt;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
            continue;
        sock_extended_err report{};
        // Copied rather than cast, so the control buffer needs no particular alignment.
        std::memcpy(&report, CMSG_DATA(c), sizeof report);
        EchoResult result;
        // Not from an ICMP message but from this machine itself; the kind stays Error and the text
        // tells why.
        if (report.ee_origin != SO_EE_ORIGIN_ICMP) {
            result.error = QStringLiteral("local error: ") +
                           QString::fromLocal8Bit(std::strerror(static_cast<int>(report.ee_errno)));
            return result;
        }
        // Type 3 gives Unreachable; another type, such as 11 (time exceeded), gives Other. The
        // round-trip time stays 0 for these reports.
        result.kind = report.ee_type == kDestinationUnreachable ? EchoReplyKind::Unreachable
                                                                : EchoReplyKind::Other;
        sockaddr_in offender{};
        // The offender's address follows the report (SO_EE_OFFENDER).
        std::memcpy(&offender, CMSG_DATA(c) + sizeof report, sizeof offender);
        result.replyFrom = dotted(offender.sin_addr);
        return result;
    }
    return std::nullopt;
}

} // namespace

QByteArray icmpEchoRequest(std::uint16_t identifier, std::uint16_t sequence)
{
    // Starts as zeros: the code stays 0, and the checksum field must be 0 while the sum is taken.
    QByteArray packet(kIcmpHeaderSize, '\0');
    packet[0] = static_cast<char>(kEchoRequest);
    packet[4] = static_cast<char>(identifier >> 8);
    packet[5] = static_cast<char>(identifier & 0xff);
    packet[6] = static_cast<char>(sequence >> 8);
    packet[7] = static_cast<char>(sequence & 0xff);
    // The Internet checksum: the ones' complement of the ones'-complement sum of the words.
    std::uint32_t sum = 0;
    // For identifier 0x1234 and sequence 0 the words are 0x0800, 0, 0x1234 and 0, the sum is
    // 0x1a34 and the checksum 0xe5cb.
    for (qsizetype i = 0; i + 1 < packet.size(); i += 2)
        sum += at16(packet, i);
    // Carries are added back in at the low end: 0x0800 + 0xffff = 0x107ff becomes 0x07ff + 1 =
    // 0x0800.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    const auto checksum = static_cast<std::uint16_t>(~sum);
    packet[2] = static_cast<char>(checksum >> 8);
    packet[3] = static_cast<char>(checksum & 0xff);
    return packet;
}

std::optional<EchoReplyKind> classifyIcmpPacket(const QByteArray& packet, bool withIpHeader,
                                                std::uint16_t identifier, std::uint16_t sequence)
{
    qsizetype icmp = 0;
    if (withIpHeader) {
        icmp = ipHeaderLength(packet, 0);
        if (icmp == 0)
            return std::nullopt;
    }
    if (packet.size() < icmp + kIcmpHeaderSize)
        return std::nullopt;
    const std::uint8_t type = at8(packet, icmp);
    // A datagram socket's kernel puts its own identifier into the request and delivers only the
    // replies that carry it.
    const auto ours = [&](qsizetype header) {
        return (!withIpHeader || at16(packet, header + 4) == identifier) &&
               at16(packet, header + 6) == sequence;
    };
    if (type == kEchoReply)
        return ours(icmp) ? std::optional(EchoReplyKind::Reply) : std::nullopt;
    if (type == kEchoRequest)
        return std::nullopt;
    // An error report quotes the IP header and the first eight bytes of the datagram it is
    // about: it concerns us only when that was our request.
    const qsizetype quoted = icmp + kIcmpHeaderSize;
    const int quotedHeader = ipHeaderLength(packet, quoted);
    if (quotedHeader == 0 || packet.size() < quoted + quotedHeader + kIcmpHeaderSize)
        return std::nullopt;
    // For a raw packet whose two IP headers have no options, the ICMP header is at 20, the quoted
    // IP header at 28 and the quoted request at 48, so at least 56 bytes are needed.
    const qsizetype request = quoted + quotedHeader;
    if (at8(packet, request) != kEchoRequest || !ours(request))
        return std::nullopt;
    return type == kDestinationUnreachable ? EchoReplyKind::Unreachable : EchoReplyKind::Other;
}

EchoResult SystemIcmpEcho::echo(const QString& host, int receiveTimeoutMs)
{
    // The kind starts as Error, so the early returns below only have to fill in the text.
    EchoResult result;
    if (host.isEmpty()) {
        result.error = QStringLiteral("no host");
        return result;
    }
    const std::optional<sockaddr_in> destination = resolve(host, result.error);
    if (!destination)
        return result;

    bool raw = false;
    // The unprivileged socket is tried first. If both attempts fail, the error text is that of the
    // raw one.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        raw = true;
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    }
    const Socket socket(fd);
    if (fd < 0) {
        result.error = errnoText("no ICMP socket");
        return result;
    }
    if (!raw) {
        // ICMP reports about the request arrive on the socket's error queue.
        const int on = 1;
        ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
    }

    // Random, so that on a raw socket, which also sees other programs' replies, ours can be told
    // apart.
    const auto identifier = static_cast<std::uint16_t>(QRandomGenerator::global()->generate());
    const std::uint16_t sequence = 0;
    const QByteArray request = icmpEchoRequest(identifier, sequence);
    const auto sent = std::chrono::steady_clock::now();
    if (::sendto(fd, request.constData(), static_cast<size_t>(request.size()), 0,
                 reinterpret_cast<const sockaddr*>(&*destination), sizeof *destination) < 0) {
        result.error = errnoText("cannot send");
        return result;
    }

    // Fixed once from the moment of sending, so unrelated packets do not prolong the wait: with
    // 1000 ms, a stray packet after 300 ms leaves at most 700.
    const auto deadline = sent + std::chrono::milliseconds(receiveTimeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than a whole millisecond truncates to 0 and ends the wait. A time-out of 0 or less
        // thus sends the request but never polls.
        if (left.count() <= 0)
            break;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            result.error = errnoText("cannot wait");
            return result;
        }
        if (ready == 0)
            break;
        // Reported by poll() even though only POLLIN was asked for. It is handled before reading,
        // because the queued report says more than a failed recvfrom().
        if (waiting.revents & POLLERR) {
            if (std::optional<EchoResult> report = readQueuedError(fd))
                return *report;
            continue;
        }
        // Made anew for each pass, since truncate() below shortens it to the bytes received.
        QByteArray packet(kReceiveBufferSize, '\0');
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got =
            ::recvfrom(fd, packet.data(), static_cast<size_t>(packet.size()), MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0)
            continue;
        packet.truncate(got);
        const std::optional<EchoReplyKind> kind =
            classifyIcmpPacket(packet, raw, identifier, sequence);
        if (!kind)
            continue;
        // On a raw socket this may also be an error report, and the sender is then the router or
        // host that reported.
        result.kind = *kind;
        result.replyFrom = dotted(from.sin_addr);
        result.roundTripMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - sent)
                                                  .count());
        return result;
    }
    result.kind = EchoReplyKind::TimedOut;
    return result;
}

} // namespace vl
