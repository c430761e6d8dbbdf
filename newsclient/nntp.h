#pragma once

#include "message.h"
#include "socket.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

enum class TIdModeType
{
    mtStream = 0,
    mtIHAVE = 1,
    mtReader = 2
};

// The reader side of NNTP (RFC 3977) with login on demand (AUTHINFO USER/PASS, RFC 4643).
// Every operation blocks until its reply or list has been read, within the time limits, and
// raises on failure:
//   EIdNotConnected            a command without a connection ("Not Connected");
//   EIdSocketError (and kin)   the transport: refused, broken, closed mid-reply, timed out,
//                              abandoned on request (EIdAborted);
//   EIdReplyRFCError           a reply code the command does not accept, a reply that is not
//                              one, a group reply with a signed article number;
//   EIdListTooLong             a list longer than its command can answer (connection closed);
//   EIdNNTPConnectionRefused   a 502 greeting;
//   EIdInvalidArgument         a CR or LF inside a command argument (nothing is sent).
class TIdNNTP
{
public:
    using Milliseconds = TcpConnection::Milliseconds;
    using ReplyCodes = std::initializer_list<int>;
    using BlockHandler = TcpConnection::BlockHandler;
    using AbortCheck = TcpConnection::AbortCheck;

    // The most lines a capability list may hold, and the most bytes of an article.
    static constexpr std::size_t kMaxCapabilityLines = 500;
    static constexpr std::size_t kMaxArticleBytes = std::size_t(64) << 20;

    TIdNNTP() = default;
    TIdNNTP(const TIdNNTP&) = delete;
    TIdNNTP& operator=(const TIdNNTP&) = delete;
    ~TIdNNTP();

    const std::string& Host() const { return m_host; }
    void SetHost(std::string host) { m_host = std::move(host); }
    std::uint16_t Port() const { return m_port; }
    void SetPort(std::uint16_t port) { m_port = port; }
    const std::string& Username() const { return m_username; }
    void SetUsername(std::string username) { m_username = std::move(username); }
    // The old password is wiped.
    void SetPassword(std::string_view password);
    TIdModeType Mode() const { return m_mode; }
    void SetMode(TIdModeType mode) { m_mode = mode; }
    bool ForceAuth() const { return m_forceAuth; }
    void SetForceAuth(bool forceAuth) { m_forceAuth = forceAuth; }
    // Fired once the TCP connection is open, before the greeting is read.
    void SetOnConnected(std::function<void()> handler) { m_onConnected = std::move(handler); }

    // Time limits of the transport: for the TCP connect, and for each wait for data.
    void SetConnectTimeout(Milliseconds timeout) { m_connectTimeout = timeout; }
    void SetReadTimeout(Milliseconds timeout);
    Milliseconds ConnectTimeout() const { return m_connectTimeout; }
    Milliseconds ReadTimeout() const { return m_readTimeout; }
    // The limit for each whole reply (its status line and any list or article after it), which
    // grows with the bytes received (TcpConnection::SetReplyTimeout).
    void SetReplyTimeout(Milliseconds timeout) { m_connection.SetReplyTimeout(timeout); }
    // Asked about every tenth of a second while a command waits for the server; true abandons
    // the command with EIdAborted and closes the connection. The program sets it to its
    // termination request, so that a stalled or trickling server cannot hold it.
    void SetAbortCheck(AbortCheck check) { m_connection.SetAbortCheck(std::move(check)); }

    void NntpConnect();
    bool NntpIsConnected();
    // Sends one command, logs in once when the server asks for it (480 or 450) and sends the
    // command again; checks the final reply code against accepted (empty: any).
    int NntpSendCommand(std::string_view command, ReplyCodes accepted = {});
    void NntpSelectGroup(std::string_view group);
    // Appends the overview lines of range ("first-last") to lines.
    void NntpOverview(std::string_view range, std::vector<std::string>& lines);
    // The overview of the articles first to last, handed to onBlock as it arrives: blocks of
    // lines straight from the receive buffer, dot-unstuffed and without their line ends
    // (TcpConnection::ForEachDotLineBlock), so that nothing of the list is held and its
    // processing runs while the rest is still on its way. The reply codes, the OVER or XOVER
    // choice and the failures are those of NntpOverview; a list of more than last - first + 1
    // lines raises EIdListTooLong. An exception from onBlock before the list has ended closes
    // the connection and is raised.
    void NntpForEachOverviewBlock(std::int64_t first, std::int64_t last,
                                  const BlockHandler& onBlock);
    // False when the server has no such article; msg is then left as it was.
    bool NntpFetchArticle(TIdMessage& msg, std::int64_t number);
    // For pipelined commands (RFC 3977 section 3.5): command lines (each with its CR LF, built
    // by the caller) written without reading their replies, either what the connection takes
    // now (the number of bytes written) or all of them; the next reply read and checked against
    // accepted (no login on demand); and the article that follows a 220 reply read into msg.
    std::size_t NntpWriteSomeLines(std::string_view lines);
    void NntpWriteLines(std::string_view lines);
    int NntpReadReply(ReplyCodes accepted = {});
    void NntpReadArticle(TIdMessage& msg);
    // QUIT first when notifyPeer and open; the socket is closed in every case and a failure of
    // QUIT is raised afterwards.
    void NntpClose(bool notifyPeer);
    void NntpDisconnect() { NntpClose(true); }
    void NntpQuit();
    bool NntpHasCapability(std::string_view name) const;

    int GreetingReply() const { return m_greetingReply; }
    std::int64_t GroupCount() const { return m_groupCount; }
    std::int64_t GroupLow() const { return m_groupLow; }
    std::int64_t GroupHigh() const { return m_groupHigh; }
    bool OverAdvertised() const { return m_overAdvertised; }
    const std::vector<std::string>& CapabilityList() const { return m_capabilities; }
    // The last reply read: its code and the text after the code and its blank.
    int LastReplyCode() const { return m_replyCode; }
    const std::string& LastReplyText() const { return m_replyText; }
    // A login was sent since the last connect (forced, or asked for with 480 or 450), so a
    // failure may be the login's.
    bool LoginAsked() const { return m_loginAsked; }

private:
    void greeting();
    void closeAfterFailedGreeting() noexcept;
    void capabilities();
    void authenticate();
    int sendAndRead(std::string_view command);
    int sendChecked(std::string_view command, ReplyCodes accepted);
    int readReply();
    void overviewCommand(std::string_view range);
    void check(ReplyCodes accepted) const;
    void requireConnected() const;

    std::string m_host;
    std::uint16_t m_port = 119;
    std::string m_username;
    std::string m_password;
    TIdModeType m_mode = TIdModeType::mtReader;
    bool m_forceAuth = false;
    std::function<void()> m_onConnected;
    Milliseconds m_connectTimeout{20000};
    Milliseconds m_readTimeout{60000};

    TcpConnection m_connection;
    int m_greetingReply = 0;
    std::int64_t m_groupCount = 0;
    std::int64_t m_groupLow = 0;
    std::int64_t m_groupHigh = 0;
    bool m_overAdvertised = false;
    std::vector<std::string> m_capabilities;
    int m_replyCode = 0;
    std::string m_replyText;
    bool m_loginAsked = false;
};

} // namespace vl
