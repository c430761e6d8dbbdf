#include "icmp_echo.h"

#include <gtest/gtest.h>

namespace {

using vl::EchoReplyKind;

// Takes ints so that a byte above 127, such as 0xe5, can stand in a braced list without a
// narrowing error where char is signed.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// An IPv4 header of 20 bytes without options, from 10.0.0.9.
QByteArray ipHeader()
{
    // 0x45 is version 4 with a header of 5 words of 4 bytes, and protocol 1 is ICMP. Total length
    // and checksum stay zero, so the cases pass only if the classifier does not insist on them.
    return bytes({0x45, 0, 0, 0, 0, 0, 0, 0, 64, 1, 0, 0, 10, 0, 0, 9, 10, 0, 0, 1});
}

TEST(IcmpEchoRequest, IsTypeEightWithIdentifierSequenceAndInternetChecksum)
{
    // 0x0800 + 0x1234 + 0x0000 = 0x1a34, whose ones' complement is 0xe5cb.
    EXPECT_EQ(vl::icmpEchoRequest(0x1234, 0), bytes({8, 0, 0xe5, 0xcb, 0x12, 0x34, 0, 0}));
    // A carry out of 16 bits is folded back in: 0x0800 + 0xffff = 0x107ff -> 0x0800.
    EXPECT_EQ(vl::icmpEchoRequest(0xffff, 0), bytes({8, 0, 0xf7, 0xff, 0xff, 0xff, 0, 0}));
}

TEST(IcmpPackets, OnlyReportsAboutOurRequestCount)
{
    const QByteArray ourRequest = vl::icmpEchoRequest(0x1234, 0);
    const QByteArray reply = bytes({0, 0, 0, 0, 0x12, 0x34, 0, 0});
    const QByteArray otherReply = bytes({0, 0, 0, 0, 0x43, 0x21, 0, 0});
    // Eight bytes of ICMP header, then the quoted IP header and the start of the packet the report
    // is about.
    const auto report = [&](int type, const QByteArray& about) {
        return bytes({type, 1, 0, 0, 0, 0, 0, 0}) + ipHeader() + about;
    };
    struct Case
    {
        const char* name;
        QByteArray packet;
        bool withIpHeader;
        std::optional<EchoReplyKind> kind;
    };
    // The quote cut to 4 bytes ends before the identifier in bytes 4 and 5, so it cannot be
    // matched. Without an IP header, identifier 0x4321 is accepted although 0x1234 was asked for,
    // and only sequence 1 instead of 0 rules a reply out.
    const Case cases[] = {
        {"our reply on a raw socket", ipHeader() + reply, true, EchoReplyKind::Reply},
        {"another program's reply", ipHeader() + otherReply, true, std::nullopt},
        {"our own request seen on the loopback", ipHeader() + ourRequest, true, std::nullopt},
        {"unreachable, about our request", ipHeader() + report(3, ourRequest), true,
         EchoReplyKind::Unreachable},
        {"time exceeded, about our request", ipHeader() + report(11, ourRequest), true,
         EchoReplyKind::Other},
        {"unreachable, about another request", ipHeader() + report(3, vl::icmpEchoRequest(7, 0)),
         true, std::nullopt},
        {"a report quoting too little", ipHeader() + report(3, ourRequest.left(4)), true,
         std::nullopt},
        {"a truncated IP header", ipHeader().left(12), true, std::nullopt},
        {"our reply on a datagram socket (the kernel chose the identifier)", otherReply, false,
         EchoReplyKind::Reply},
        {"another sequence on a datagram socket", bytes({0, 0, 0, 0, 0x43, 0x21, 0, 1}), false,
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::classifyIcmpPacket(c.packet, c.withIpHeader, 0x1234, 0), c.kind) << c.name;
}

TEST(SystemIcmpEcho, AnEmptyHostSendsNothing)
{
    vl::SystemIcmpEcho echo;
    EXPECT_EQ(echo.echo(QString(), 5000).kind, EchoReplyKind::Error);
}

TEST(SystemIcmpEcho, TheLoopbackAnswers)
{
    vl::SystemIcmpEcho echo;
    const vl::EchoResult result = echo.echo(QStringLiteral("127.0.0.1"), 5000);
    // Only this error text leads to a skip; another error goes on to the checks below and fails
    // them.
    if (result.kind == EchoReplyKind::Error && result.error.startsWith(QLatin1String("no ICMP")))
        GTEST_SKIP() << "this machine allows no ICMP socket to this user: "
                     << result.error.toStdString();
    EXPECT_EQ(result.kind, EchoReplyKind::Reply) << result.error.toStdString();
    EXPECT_EQ(result.replyFrom, QStringLiteral("127.0.0.1"));
    EXPECT_GE(result.roundTripMs, 0);
}

} // namespace
