/*
 * Runs NNTP conversations over one TcpConnection: it connects, takes the greeting, logs in, sends
 * commands and reads the lists and articles that follow their replies. An ordinary command goes
 * from NntpSendCommand through sendAndRead to readReply, which leaves the code and text in
 * m_replyCode and m_replyText for check and the callers; the next reply overwrites them. A list or
 * article after a reply has to be read to its end before the next command, or its lines would be
 * taken for replies. NntpWriteSomeLines, NntpWriteLines and NntpReadReply split that path, so that
 * requests can be written ahead of their replies.
 */
#include "nntp.h"

#include "errors.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>
#include <optional>
#include <string.h>

namespace vl {

namespace {

// The cast matters where char is signed: bytes from 128 up would be negative there and be trimmed
// as if they were blanks.
bool isTrimmed(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view trimControls(std::string_view s)
{
    while (!s.empty() && isTrimmed(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isTrimmed(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only a to z change, whatever the locale, so " over " becomes "OVER" and other bytes stay as they
// are.
std::string capabilityForm(std::string_view s)
{
    std::string upper(trimControls(s));
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return upper;
}

bool allDigits(std::string_view word)
{
    // all_of is true for an empty range, so the empty word is ruled out first.
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole word as an unsigned decimal 64-bit number.
std::optional<std::int64_t> decimal(std::string_view word)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars takes a leading minus, which allDigits rules out. A number too large for 64 bits
    // sets error, and so gives no value rather than a clipped one.
    if (!allDigits(word) || error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

// A decimal 64-bit number, else 0. A signed number is refused: article numbers are never
// negative, and one taken in would carry into the watermark and the next range.
std::int64_t numberOrZero(std::string_view word, std::string_view reply)
{
    // "-5" and "+5" raise, while "", "-", "abc" and a number beyond 64 bits come out as 0.
    if (word.size() > 1 && (word.front() == '+' || word.front() == '-') &&
        allDigits(word.substr(1)))
        throw EIdReplyRFCError(0, "The server's group reply holds a signed article number: 211 " +
                                      std::string(reply));
    return decimal(word).value_or(0);
}

// The most lines an overview of range can hold: "first-last", a single number or a message-id;
// any other form is held to a generous number.
std::size_t overviewLinesOf(std::int64_t first, std::int64_t last)
{
    if (last < first)
        return 0;
    // Subtracted as unsigned, since the distance between two far-apart signed numbers can
    // overflow. 10 to 14 gives a span of 4 and so 5 lines; the largest span is caught below
    // because adding 1 would wrap to 0.
    const std::uint64_t span = std::uint64_t(last) - std::uint64_t(first);
    return span >= std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                           : std::size_t(span) + 1;
}

std::size_t overviewLinesOf(std::string_view range)
{
    constexpr std::size_t openRange = 10'000'000;
    // Tested before the search for a dash, because a message-id may contain one.
    if (!range.empty() && range.front() == '<')
        return 1;
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos)
        return decimal(range) ? 1 : openRange;
    const auto first = decimal(range.substr(0, dash));
    const auto last = decimal(range.substr(dash + 1));
    if (first && last)
        return overviewLinesOf(*first, *last);
    // Reached by forms such as "100-", where one end is missing or is not a number.
    return openRange;
}

std::string overviewTooLong(std::string_view range, std::size_t lines)
{
    return "The server's overview of " + quotedPiece(range, 60) + " did not end after " +
           std::to_string(lines) + " lines, the most that range holds.";
}

constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

TcpConnection::ListLimits overviewLimits(std::string_view range, std::size_t lines)
{
    return {lines, unlimited, overviewTooLong(range, lines)};
}

// Cuts the first word off text, so repeated calls walk along a reply: "5 1 9 misc" gives "5" and
// leaves "1 9 misc". Two blanks in a row give an empty word, and so does text that is used up.
std::string_view nextWord(std::string_view& text)
{
    const std::size_t blank = text.find(' ');
    std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    return word;
}

// A CR or LF inside an argument would make the server see a second command, and its extra reply
// would put every later one out of step.
void refuseLineBreaks(std::string_view argument)
{
    if (argument.find_first_of("\r\n") != std::string_view::npos)
        throw EIdInvalidArgument("A command argument holds a line break; nothing was sent.");
}

// Builds "prefix argument CR LF" and wipes the line when it goes out of scope: the login lines
// carry the user name and the password.
class CommandLine
{
public:
    explicit CommandLine(std::string_view command)
    {
        refuseLineBreaks(command);
        // Room for the whole line at once: growing later would move the text and leave an unwiped
        // copy in the old buffer.
        m_line.reserve(command.size() + 2);
        m_line.append(command).append("\r\n");
    }
    ~CommandLine() { explicit_bzero(m_line.data(), m_line.size()); }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;
    std::string_view bytes() const { return m_line; }

private:
    std::string m_line;
};

// explicit_bzero is not optimised away as a plain memset may be. It has to run before clear, which
// sets the size to 0.
void wipeString(std::string& s)
{
    explicit_bzero(s.data(), s.size());
    s.clear();
}

} // namespace

TIdNNTP::~TIdNNTP()
{
    m_connection.Close();
    wipeString(m_password);
}

void TIdNNTP::SetPassword(std::string_view password)
{
    // Wiped first, because assign may write fewer bytes than the old password had or move to a new
    // buffer.
    wipeString(m_password);
    m_password.assign(password);
}

void TIdNNTP::SetReadTimeout(Milliseconds timeout)
{
    // Kept for the next NntpConnect and also applied at once to the present connection.
    m_readTimeout = timeout;
    m_connection.SetIdleTimeout(timeout);
}

void TIdNNTP::requireConnected() const
{
    if (!m_connection.HasSocket())
        throw EIdNotConnected();
}

int TIdNNTP::readReply()
{
    const std::string line = m_connection.ReadLine();
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // Exactly three digits must lead: "211 5 1 5 misc" gives code 211 and text "5 1 5 misc", a
    // bare "200" gives empty text, and "2000" is refused.
    if (line.size() < 3 || !std::all_of(line.begin(), line.begin() + 3, isDigit) ||
        (line.size() > 3 && isDigit(line[3]))) {
        // Out of step with the server: its next lines cannot be trusted either.
        m_connection.Close();
        throw EIdReplyRFCError(0, "Invalid reply from the server: " + quotedPiece(line, 80));
    }
    m_replyCode = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    m_replyText = line.size() > 4 ? line.substr(4) : std::string();
    return m_replyCode;
}

void TIdNNTP::check(ReplyCodes accepted) const
{
    if (accepted.size() == 0)
        return;
    if (std::find(accepted.begin(), accepted.end(), m_replyCode) == accepted.end())
        throw EIdReplyRFCError(m_replyCode, m_replyText);
}

int TIdNNTP::sendAndRead(std::string_view command)
{
    requireConnected();
    // Built before anything is written, so a line break in the command raises while the connection
    // is still in step.
    const CommandLine line(command);
    m_connection.StartReply();
    m_connection.WriteAll(line.bytes());
    return readReply();
}

int TIdNNTP::sendChecked(std::string_view command, ReplyCodes accepted)
{
    sendAndRead(command);
    check(accepted);
    return m_replyCode;
}

int TIdNNTP::NntpSendCommand(std::string_view command, ReplyCodes accepted)
{
    const int code = sendAndRead(command);
    // The login is tried once. If the repeated command gets 480 again, that code goes to check
    // like any other, and with an empty accepted set it is returned to the caller.
    if (code == 480 || code == 450) {
        authenticate();
        sendAndRead(command);
    }
    check(accepted);
    return m_replyCode;
}

void TIdNNTP::authenticate()
{
    // Set before the exchange, so that a login that fails still counts as asked for.
    m_loginAsked = true;
    // Straight through the transport: a 480 or 450 here must not start another login.
    if (sendChecked("AUTHINFO USER " + m_username, {281, 381}) != 381)
        return;
    std::string pass;
    // 14 is the length of "AUTHINFO PASS " with its blank; with the room reserved, the password is
    // not left behind in an outgrown buffer.
    pass.reserve(14 + m_password.size());
    pass.append("AUTHINFO PASS ").append(m_password);
    try {
        sendChecked(pass, {281});
    } catch (...) {
        wipeString(pass);
        throw;
    }
    wipeString(pass);
}

void TIdNNTP::NntpConnect()
{
    m_loginAsked = false;
    m_connection.SetIdleTimeout(m_readTimeout);
    m_connection.Connect(m_host, m_port, m_connectTimeout);
    std::string greetingText;
    try {
        // Inside the guard: a failing handler must not leave the connection open.
        if (m_onConnected)
            m_onConnected();
        m_connection.StartReply();
        m_greetingReply = readReply();
        // Copied now, because the commands sent by greeting() overwrite m_replyText.
        greetingText = m_replyText;
    } catch (...) {
        NntpClose(false);
        throw;
    }
    try {
        greeting();
    } catch (const EIdSocketError& e) {
        closeAfterFailedGreeting();
        // A server that greets with "400 ..." and then hangs up has said why; that beats the
        // bare close it leaves behind.
        const bool unusualGreeting = m_greetingReply != 200 && m_greetingReply != 201;
        // An abort is kept as it is, since the caller asked for it and the server's greeting did
        // not cause it.
        if (unusualGreeting && !dynamic_cast<const EIdAborted*>(&e))
            throw EIdReplyRFCError(m_greetingReply, greetingText);
        throw;
    } catch (...) {
        closeAfterFailedGreeting();
        throw;
    }
}

void TIdNNTP::closeAfterFailedGreeting() noexcept
{
    try {
        NntpDisconnect();
    } catch (...) {
        // The first failure is the one worth reporting.
    }
    m_connection.Close();
}

void TIdNNTP::greeting()
{
    if (m_greetingReply == 502)
        throw EIdNNTPConnectionRefused();
    // The reply code to either MODE command is not checked, so a server that does not know it can
    // still be used. mtIHAVE sends neither.
    if (m_mode == TIdModeType::mtReader)
        NntpSendCommand("MODE READER");
    else if (m_mode == TIdModeType::mtStream)
        NntpSendCommand("MODE STREAM");
    capabilities();
    // STARTTLS is never used: the connection is the local end of a TLS tunnel.
    if (m_forceAuth)
        authenticate();
}

void TIdNNTP::capabilities()
{
    m_capabilities.clear();
    const int code = NntpSendCommand("CAPABILITIES");
    const auto readList = [this] {
        m_connection.ReadDotList(m_capabilities,
                                 {kMaxCapabilityLines, unlimited,
                                  "The server's capability list did not end within " +
                                      std::to_string(kMaxCapabilityLines) + " lines."});
    };
    if (code == 101) {
        readList();
    } else {
        // For servers that do not answer CAPABILITIES with 101. If this is turned down too, the
        // list stays empty and overviews are asked for with XOVER.
        const int extensions = NntpSendCommand("LIST EXTENSIONS");
        if (extensions == 202 || extensions == 215)
            readList();
    }
    // Brought to one form here, so that NntpHasCapability can compare whole lines for equality.
    for (std::string& line : m_capabilities)
        line = capabilityForm(line);
    m_overAdvertised = NntpHasCapability("OVER");
}

bool TIdNNTP::NntpHasCapability(std::string_view name) const
{
    const std::string wanted = capabilityForm(name);
    return std::find(m_capabilities.begin(), m_capabilities.end(), wanted) != m_capabilities.end();
}

bool TIdNNTP::NntpIsConnected()
{
    return m_connection.IsOpen();
}

void TIdNNTP::NntpSelectGroup(std::string_view group)
{
    refuseLineBreaks(group);
    NntpSendCommand("Group " + std::string(group), {211});
    // A view into m_replyText, valid only until the next reply is read.
    const std::string_view reply = m_replyText;
    std::string_view text = reply;
    const std::int64_t count = numberOrZero(trimControls(nextWord(text)), reply);
    const std::int64_t low = numberOrZero(trimControls(nextWord(text)), reply);
    const std::int64_t high = numberOrZero(trimControls(nextWord(text)), reply);
    // Stored only after all three numbers have parsed, so a reply that raises leaves the earlier
    // group's values whole.
    m_groupCount = count;
    m_groupLow = low;
    m_groupHigh = high;
}

void TIdNNTP::overviewCommand(std::string_view range)
{
    refuseLineBreaks(range);
    NntpSendCommand((m_overAdvertised ? "OVER " : "XOVER ") + std::string(range), {224});
}

void TIdNNTP::NntpOverview(std::string_view range, std::vector<std::string>& lines)
{
    overviewCommand(range);
    m_connection.ReadDotList(lines, overviewLimits(range, overviewLinesOf(range)));
}

// onBlock runs in the middle of the list, so it must not send commands on this connection.
void TIdNNTP::NntpForEachOverviewBlock(std::int64_t first, std::int64_t last,
                                       const BlockHandler& onBlock)
{
    const std::string range = std::to_string(first) + "-" + std::to_string(last);
    overviewCommand(range);
    m_connection.ForEachDotLineBlock(onBlock, overviewLimits(range, overviewLinesOf(first, last)));
}

bool TIdNNTP::NntpFetchArticle(TIdMessage& msg, std::int64_t number)
{
    // 430 ("no such article") for a number is a missing article too: some servers give it for
    // one that went between the overview and the fetch.
    const int code = NntpSendCommand("ARTICLE " + std::to_string(number), {220, 423, 430});
    if (code == 423 || code == 430)
        return false;
    NntpReadArticle(msg);
    return true;
}

// The count may end inside a command line; the remaining bytes have to go out before any other
// command.
std::size_t TIdNNTP::NntpWriteSomeLines(std::string_view lines)
{
    requireConnected();
    return m_connection.WriteSome(lines);
}

void TIdNNTP::NntpWriteLines(std::string_view lines)
{
    requireConnected();
    m_connection.WriteAll(lines);
}

// Takes one status line only: after a 220 the caller has to call NntpReadArticle before reading
// the next reply.
int TIdNNTP::NntpReadReply(ReplyCodes accepted)
{
    requireConnected();
    readReply();
    check(accepted);
    return m_replyCode;
}

void TIdNNTP::NntpReadArticle(TIdMessage& msg)
{
    msg.Clear();
    std::size_t bytes = 0;
    const std::string tooLarge = "The article is larger than " +
                                 std::to_string(kMaxArticleBytes >> 20) + " MiB; it was not read.";
    for (;;) {
        std::string line = m_connection.ReadLine();
        // The first empty line ends the headers; what follows is the body.
        if (line.empty())
            break;
        if (line == ".")
            return; // an article without a body
        // bytes never exceeds the limit, so the subtraction cannot wrap. The connection is closed
        // because the rest of the article is still on its way.
        if (line.size() > kMaxArticleBytes - bytes) {
            m_connection.Close();
            throw EIdListTooLong(tooLarge);
        }
        bytes += line.size();
        if (line.size() >= 2 && line[0] == '.' && line[1] == '.')
            line.erase(0, 1);
        msg.Headers.push_back(std::move(line));
    }
    // The body gets what the headers left of the limit: after 1 MiB of headers, 63 MiB remain.
    m_connection.ReadDotList(msg.Body, {unlimited, kMaxArticleBytes - bytes, tooLarge});
}

void TIdNNTP::NntpQuit()
{
    NntpSendCommand("QUIT", {205});
}

void TIdNNTP::NntpClose(bool notifyPeer)
{
    // A failed QUIT is held back until the socket is closed, and only then raised.
    std::exception_ptr quitFailure;
    if (notifyPeer && m_connection.IsOpen()) {
        try {
            NntpQuit();
        } catch (...) {
            quitFailure = std::current_exception();
        }
    }
    m_connection.Close();
    if (quitFailure)
        std::rethrow_exception(quitFailure);
}

} // namespace vl
