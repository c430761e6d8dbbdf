/*
 * Plays a news server for tests on a background thread that serves one connection at a time.
 * Received bytes are cut into command lines, and a line is answered by a matching one-shot trap,
 * else by the handler, else by the next scripted answer, else with a 500. NewsGroup supplies a
 * handler that keeps login and group selection for a connection, and the generator at the end
 * fills such a group with subjects that do or don't match a secret. The test thread and the server
 * thread share the settings and the recordings under m_mutex, and a wake pipe ends the waits when
 * the server is destroyed.
 */
#include "nntp_test_server.h"

#include "loopback.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/sha.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vl::test {

namespace {

// An empty prefix matches any text, so a trap set with one fires at the next command. The casts
// matter because tolower is undefined for negative char values.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Doubles a leading dot on a line, so that a line of content cannot be taken for the lone dot that
// ends a reply. "a\r\n.b" becomes "a\r\n..b\r\n", and an empty text becomes one empty line. The
// final ".\r\n" is left to the caller.
std::string dotStuffed(std::string_view text)
{
    // text: lines joined by CR LF, no final line end.
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        // On the last line end is npos, and substr cuts the oversized length down to what is left.
        const std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.front() == '.')
            out += '.';
        out.append(line).append("\r\n");
        if (end == std::string_view::npos)
            break;
        start = end + 2;
    }
    return out;
}

std::string hex(const std::uint8_t* bytes, std::size_t count, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

} // namespace

// ---- NntpTestServer

NntpTestServer::NntpTestServer(Answer greeting) : m_greeting(std::move(greeting))
{
    // The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns; it waits in the backlog until it is accepted.
    m_listenFd = listenOnLoopback(m_port);
    if (pipe2(m_wakeFds, O_CLOEXEC) < 0) {
        close(m_listenFd);
        throw std::runtime_error("pipe failed");
    }
    m_thread = std::thread([this] { run(); });
}

NntpTestServer::~NntpTestServer()
{
    const char stop = 's';
    // The byte is never read from the pipe, so it stays visible to each later poll: the one for a
    // new connection, the one for a command and the one in a trickled answer. The thread must be
    // joined before the descriptors it polls are closed.
    [[maybe_unused]] const ssize_t n = write(m_wakeFds[1], &stop, 1);
    m_thread.join();
    close(m_listenFd);
    close(m_wakeFds[0]);
    close(m_wakeFds[1]);
}

void NntpTestServer::setGreeting(Answer greeting)
{
    const std::lock_guard lock(m_mutex);
    m_greeting = std::move(greeting);
}

// Replaces handler and factory, since a handler would be asked before the script. The position in
// the script carries over from one connection to the next, so a script can span a reconnect. Traps
// that have not fired stay set.
void NntpTestServer::play(std::vector<Answer> script)
{
    const std::lock_guard lock(m_mutex);
    m_script = std::move(script);
    m_scriptNext = 0;
    m_handlerFactory = nullptr;
    m_handler = nullptr;
}

// Each connection gets a copy of the handler as it was passed in. The one made here takes effect
// at once, also for a connection that is already open.
void NntpTestServer::serve(Handler handler)
{
    const std::lock_guard lock(m_mutex);
    m_handlerFactory = [handler = std::move(handler)] { return handler; };
    m_handler = m_handlerFactory();
}

// Unlike a copied handler, group.handler() builds new state on every call, so a reconnecting
// client has to log in and select its group again. The group is copied here, and articles added to
// the caller's object later are not served.
void NntpTestServer::serve(const NewsGroup& group)
{
    const std::lock_guard lock(m_mutex);
    m_handlerFactory = [group] { return group.handler(); };
    m_handler = m_handlerFactory();
}

// Sets a trap for one command that starts with the prefix: the partial answer is sent and the
// connection closed. The trap is then used up, so a client that reconnects and repeats the command
// gets the regular answer.
void NntpTestServer::dropAt(std::string prefix, std::string partial)
{
    const std::lock_guard lock(m_mutex);
    m_traps.push_back({std::move(prefix), Answer::drop(std::move(partial))});
}

// Like dropAt, but the connection stays open and later commands go unanswered, which lets a test
// reach the client's timeout.
void NntpTestServer::stallAt(std::string prefix, std::string partial)
{
    const std::lock_guard lock(m_mutex);
    m_traps.push_back({std::move(prefix), Answer::stall(std::move(partial))});
}

void NntpTestServer::splitReplies(bool split)
{
    const std::lock_guard lock(m_mutex);
    m_split = split;
}

// The raw bytes, including a last line that is still incomplete; commands() holds just the
// complete lines, without their line ends.
std::string NntpTestServer::received() const
{
    const std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<std::string> NntpTestServer::commands() const
{
    const std::lock_guard lock(m_mutex);
    return m_commands;
}

int NntpTestServer::connections() const
{
    const std::lock_guard lock(m_mutex);
    return m_connections;
}

// True as soon as no connection is being served, false when the timeout passes first. The flag is
// cleared after close, so on true the server's end of that connection is already closed.
bool NntpTestServer::waitForClose(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return !m_connectionOpen; });
}

// Traps come first so that they can interrupt a script or a handler without using up a scripted
// answer. The handler runs with m_mutex held, so calls such as commands() from the test thread
// wait until it returns.
Answer NntpTestServer::answerFor(const std::string& command)
{
    const std::lock_guard lock(m_mutex);
    const auto trap = std::find_if(m_traps.begin(), m_traps.end(), [&](const Trap& t) {
        return startsWithIgnoringCase(command, t.prefix);
    });
    if (trap != m_traps.end()) {
        // Copied before the erase, which destroys the trap that holds it.
        Answer answer = trap->answer;
        m_traps.erase(trap);
        return answer;
    }
    if (m_handler)
        return m_handler(command);
    if (m_scriptNext < m_script.size())
        return m_script[m_scriptNext++];
    return Answer::send("500 unexpected command\r\n");
}

bool NntpTestServer::sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a connection the client has closed into an error return;
        // without it SIGPIPE could end the test process.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// False means that the connection should end: sending failed or, in a trickled answer, the server
// is stopping. The text in bytes goes out before the shared text.
bool NntpTestServer::sendAnswer(int fd, const Answer& answer)
{
    if (answer.trickle.count() <= 0) {
        bool split = false;
        {
            // The lock covers just the copy of the flag, since a send may block for as long as the
            // client does not read.
            const std::lock_guard lock(m_mutex);
            split = m_split;
        }
        const std::string_view bytes = answer.bytes;
        // With splitting on, the status line goes out in a send of its own, so the client may have
        // to cope with a reply that arrives in pieces. For a reply of one line the second part is
        // empty, and sendAll accepts that.
        const std::size_t firstLine = split ? bytes.find("\r\n") : std::string_view::npos;
        const bool sent = firstLine == std::string_view::npos
                              ? sendAll(fd, bytes)
                              : sendAll(fd, bytes.substr(0, firstLine + 2)) &&
                                    sendAll(fd, bytes.substr(firstLine + 2));
        return sent && (!answer.shared || sendAll(fd, *answer.shared));
    }
    // A trickled answer ignores the split setting and pauses after every byte: 100 bytes at 5 ms
    // take about half a second.
    const std::string all = answer.bytes + (answer.shared ? *answer.shared : std::string());
    for (const char byte : all) {
        if (!sendAll(fd, std::string_view(&byte, 1)))
            return false;
        // The pause ends early when the server is told to stop.
        pollfd wake{m_wakeFds[0], POLLIN, 0};
        if (poll(&wake, 1, int(answer.trickle.count())) > 0)
            return false;
    }
    return true;
}

void NntpTestServer::run()
{
    for (;;) {
        const int fd = acceptUnlessWoken(m_listenFd, m_wakeFds[0]);
        if (fd < 0)
            return;
        {
            const std::lock_guard lock(m_mutex);
            ++m_connections;
            m_connectionOpen = true;
            // A fresh handler drops what the last connection left behind, such as its login.
            // Without a factory the script goes on where it stopped.
            if (m_handlerFactory)
                m_handler = m_handlerFactory();
        }
        serveConnection(fd);
        // Closed before the flag is cleared, since waitForClose takes the flag as proof of the
        // close.
        close(fd);
        {
            const std::lock_guard lock(m_mutex);
            m_connectionOpen = false;
        }
        m_changed.notify_all();
    }
}

void NntpTestServer::serveConnection(int fd)
{
    Answer greeting;
    {
        const std::lock_guard lock(m_mutex);
        // Copied once per connection, so setGreeting affects connections that start later.
        greeting = m_greeting;
    }
    if (!sendAnswer(fd, greeting) || greeting.then == Answer::Then::Drop)
        return;
    // Once set, silent stays set until the connection ends: commands are still read and recorded,
    // but none is answered.
    bool silent = greeting.then == Answer::Then::Stall;
    std::string pending;
    char buffer[16384];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Looked at before the client's data, so a stop does not wait for the client to finish.
        if (fds[1].revents)
            return;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_received.append(buffer, static_cast<std::size_t>(n));
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t lineEnd;
        // One read may hold several commands or part of one. "GROUP a\r\nOV" yields "GROUP a" and
        // leaves "OV" in pending for the next read. Pipelined commands are answered in order, and
        // a drop discards those behind it.
        while ((lineEnd = pending.find('\n')) != std::string::npos) {
            std::string command = pending.substr(0, lineEnd);
            pending.erase(0, lineEnd + 1);
            // A bare LF ends a command too, so the CR is removed only when there is one.
            if (!command.empty() && command.back() == '\r')
                command.pop_back();
            {
                // Recorded before it is answered, so a test that has seen the reply finds the
                // command in commands().
                const std::lock_guard lock(m_mutex);
                m_commands.push_back(command);
            }
            if (silent)
                continue;
            const Answer answer = answerFor(command);
            if (!sendAnswer(fd, answer) || answer.then == Answer::Then::Drop)
                return;
            silent = answer.then == Answer::Then::Stall;
        }
    }
}

// Listens for a moment to have the system pick a free port, then closes the socket. The port is
// not reserved afterwards; a connection to it is refused as long as no one else listens there.
std::uint16_t unusedPort()
{
    std::uint16_t port = 0;
    close(listenOnLoopback(port));
    return port;
}

// ---- NewsGroup

void NewsGroup::addArticle(std::int64_t number, std::string subject, std::string body)
{
    // Builds the article text and its overview line from the same values, so that the two agree.
    // The message ID comes from the number, which lets the ARTICLE reply rebuild it.
    const std::string n = std::to_string(number);
    const std::string messageId = "<" + n + "@test.invalid>";
    const std::string from = "Nobody <nobody@test.invalid>";
    const std::string date = "Mon, 21 Dec 2026 12:00:00 +0000";
    // Counts the separators plus one, as the body carries no final line end: "a\r\nb" has one '\n'
    // and counts as 2 lines.
    const std::size_t lines =
        body.empty() ? 0 : static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) + 1;
    const std::string text = "From: " + from + "\r\nNewsgroups: " + m_name +
                             "\r\nSubject: " + subject + "\r\nDate: " + date +
                             "\r\nMessage-ID: " + messageId + "\r\n\r\n" + body;
    // Tab-separated: number, subject, sender, date, message ID, an empty references field, size
    // and line count. The size is taken before dots are doubled and without the final line end.
    const std::string overview = n + "\t" + subject + "\t" + from + "\t" + date + "\t" + messageId +
                                 "\t\t" + std::to_string(text.size()) + "\t" +
                                 std::to_string(lines);
    addRaw(number, overview, text);
}

// Both texts come without a final line end, which dotStuffed adds when they are sent. A number
// that is already there has its article replaced.
void NewsGroup::addRaw(std::int64_t number, std::string overviewLine, std::string articleText)
{
    m_articles[number] = {std::move(overviewLine), std::move(articleText)};
}

void NewsGroup::requireLogin(std::string user, std::string password)
{
    m_user = std::move(user);
    m_password = std::move(password);
}

// The map is ordered by number, so its first key is the lowest and its last the highest. An empty
// group gives 0 for both, and GROUP then answers "211 0 0 0" and the name.
std::int64_t NewsGroup::low() const
{
    return m_articles.empty() ? 0 : m_articles.begin()->first;
}

std::int64_t NewsGroup::high() const
{
    return m_articles.empty() ? 0 : m_articles.rbegin()->first;
}

// Returns a closure over a copy of the group and the progress of one session. The closure holds
// the state by shared pointer, so copies of one handler share a login and a selection, while
// separate calls of handler() do not.
Handler NewsGroup::handler() const
{
    struct State
    {
        NewsGroup group;
        bool selected = false;
        bool loggedIn = false;
        bool userGiven = false;
    };
    auto state = std::make_shared<State>(State{*this});
    // A group without a user name needs no login, so the session starts as logged in.
    state->loggedIn = m_user.empty();
    return [state](const std::string& command) -> Answer {
        const NewsGroup& g = state->group;
        // The offsets passed in are the length of the command word plus one space, such as 6 for
        // "GROUP ". A command that ends earlier gives an empty argument instead of making substr
        // throw.
        const auto argument = [&](std::size_t from) {
            return from < command.size() ? command.substr(from) : std::string();
        };
        // The word has to end at a space or at the end of the command, so "GROUPS" is not taken
        // for "GROUP".
        const auto is = [&](std::string_view word) {
            return startsWithIgnoringCase(command, word) &&
                   (command.size() == word.size() || command[word.size()] == ' ');
        };
        if (is("QUIT"))
            return Answer::drop("205 bye\r\n");
        if (is("MODE"))
            return Answer::send("200 reader\r\n");
        if (is("CAPABILITIES"))
            return Answer::send(std::string("101 capabilities\r\nVERSION 2\r\nREADER\r\n") +
                                (g.m_advertiseOver ? "OVER\r\n" : "") +
                                (g.m_user.empty() ? "" : "AUTHINFO USER\r\n") + ".\r\n");
        if (is("AUTHINFO")) {
            if (startsWithIgnoringCase(command, "AUTHINFO USER ")) {
                // A wrong name gets the same 381 as the right one; the refusal follows at the
                // password. Name and password are compared with case, unlike the command words.
                state->userGiven = argument(14) == g.m_user;
                return Answer::send("381 password\r\n");
            }
            if (startsWithIgnoringCase(command, "AUTHINFO PASS ")) {
                // The password counts only after the right name, and a failed try also ends an
                // earlier login.
                state->loggedIn = state->userGiven && argument(14) == g.m_password;
                return Answer::send(state->loggedIn ? "281 welcome\r\n" : "481 rejected\r\n");
            }
            return Answer::send("501 syntax\r\n");
        }
        // The login check comes before the selection check, so a client that has done neither sees
        // 480, not 412.
        const bool needsLogin = is("GROUP") || is("OVER") || is("XOVER") || is("ARTICLE");
        if (needsLogin && !state->loggedIn)
            return Answer::send("480 login first\r\n");
        if (is("GROUP")) {
            if (argument(6) != g.m_name)
                return Answer::send("411 no such group\r\n");
            state->selected = true;
            return Answer::send("211 " + std::to_string(g.m_articles.size()) + " " +
                                std::to_string(g.low()) + " " + std::to_string(g.high()) + " " +
                                g.m_name + "\r\n");
        }
        if (is("OVER") || is("XOVER")) {
            if (!state->selected)
                return Answer::send("412 no group selected\r\n");
            // For a bare "OVER" find gives npos, and adding 1 wraps to 0. The word itself becomes
            // the range, stoll throws on it, and the answer is 501.
            const std::string range = argument(command.find(' ') + 1);
            const std::size_t dash = range.find('-');
            std::int64_t first = 0, last = 0;
            try {
                first = std::stoll(range.substr(0, dash));
                // "5" stands for article 5 alone, "5-" runs to the highest number, and "5-9" names
                // both ends.
                last = dash == std::string::npos  ? first
                       : dash + 1 == range.size() ? g.high()
                                                  : std::stoll(range.substr(dash + 1));
            } catch (...) {
                return Answer::send("501 bad range\r\n");
            }
            // The bounds need not exist as articles: with 1, 4 and 9 in the group, the range 2-5
            // finds just 4.
            auto it = g.m_articles.lower_bound(first);
            const auto end = g.m_articles.upper_bound(last);
            if (it == end)
                return Answer::send("423 no articles in that range\r\n");
            std::string reply = "224 overview follows\r\n";
            for (; it != end; ++it)
                reply += dotStuffed(it->second.overview);
            return Answer::send(reply + ".\r\n");
        }
        if (is("ARTICLE")) {
            if (!state->selected)
                return Answer::send("412 no group selected\r\n");
            // Stays -1 when the argument is missing or is a message ID in angle brackets, as stoll
            // throws on both. The lookup then ends in 423, given that article numbers are not
            // negative.
            std::int64_t number = -1;
            try {
                number = std::stoll(argument(8));
            } catch (...) {
            }
            const auto it = g.m_articles.find(number);
            if (it == g.m_articles.end())
                return Answer::send("423 no such article\r\n");
            return Answer::send("220 " + std::to_string(number) + " <" + std::to_string(number) +
                                "@test.invalid>\r\n" + dotStuffed(it->second.text) + ".\r\n");
        }
        return Answer::send("500 unknown command\r\n");
    };
}

// ---- generated overview

std::string hSubFor(const std::array<std::uint8_t, 8>& vector, std::string_view secret)
{
    // Hashes the 8 raw vector bytes followed by the secret with SHA-256 and keeps the first 16 of
    // its 32 bytes. The subject is the vector and that digest in lower-case hex, 16 + 32 = 48
    // characters.
    std::string data(reinterpret_cast<const char*>(vector.data()), vector.size());
    data.append(secret);
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return hex(vector.data(), vector.size(), false) + hex(digest, 16, false);
}

// An upper-case vector still matches because the digest is taken over the vector's bytes, not over
// their spelling.
bool isMatch(SubjectKind kind)
{
    return kind == SubjectKind::Match || kind == SubjectKind::UpperVector;
}

// Makes count articles numbered upwards from first and returns their kinds and subjects, so a test
// can compare what a client picks with isMatch. The same arguments give the same list. With a
// group given, the articles are added to it as well; null just returns the list.
std::vector<GeneratedArticle> generateOverview(std::int64_t first, int count,
                                               std::string_view secret, unsigned seed,
                                               NewsGroup* group)
{
    std::mt19937_64 random(seed);
    std::vector<GeneratedArticle> articles;
    articles.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::array<std::uint8_t, 8> vector{};
        for (auto& b : vector)
            b = static_cast<std::uint8_t>(random());
        // The thresholds add up: rolls 0 and 1 give Match, 2 to 8 one special kind apiece, and 9
        // to 15 Junk. So 3 of 16 rolls match. Changing the number or order of random() calls
        // changes the list a seed yields.
        const auto roll = random() % 16;
        const SubjectKind kind = roll < 2   ? SubjectKind::Match
                                 : roll < 3 ? SubjectKind::UpperVector
                                 : roll < 4 ? SubjectKind::UpperDigest
                                 : roll < 5 ? SubjectKind::WrongDigit
                                 : roll < 6 ? SubjectKind::OtherSecret
                                 : roll < 7 ? SubjectKind::Short
                                 : roll < 8 ? SubjectKind::Long
                                 : roll < 9 ? SubjectKind::NonHexVector
                                            : SubjectKind::Junk;
        // Every kind but OtherSecret and Junk starts as the true subject and is altered in one
        // respect, so a miss tests one rule of the matching.
        std::string subject = hSubFor(vector, secret);
        switch (kind) {
        case SubjectKind::Match:
            break;
        case SubjectKind::UpperVector:
            std::transform(subject.begin(), subject.begin() + 16, subject.begin(),
                           [](char c) { return static_cast<char>(std::toupper(c)); });
            break;
        case SubjectKind::UpperDigest:
            std::transform(subject.begin() + 16, subject.end(), subject.begin() + 16,
                           [](char c) { return static_cast<char>(std::toupper(c)); });
            // Without letters in the digest, upper-casing changes nothing and the subject would
            // still match.
            if (subject.substr(16) == hSubFor(vector, secret).substr(16))
                subject[16] = subject[16] == 'f' ? 'e' : 'f'; // all digits: force a miss
            break;
        case SubjectKind::WrongDigit: {
            // Lands in the digest half, positions 16 to 47. The new digit differs from the old one
            // in either case, so a match is ruled out.
            const std::size_t at = 16 + random() % 32;
            subject[at] = subject[at] == '0' ? '1' : '0';
            break;
        }
        case SubjectKind::OtherSecret:
            // Has the right length and form but a digest from other text; it is a miss as long as
            // secret is not this very text.
            subject = hSubFor(vector, "not the secret");
            break;
        case SubjectKind::Short:
            // 47 characters here and 49 for Long, to test the length on both sides of 48.
            subject.pop_back();
            break;
        case SubjectKind::Long:
            subject += '0';
            break;
        case SubjectKind::NonHexVector:
            // Puts a character that is no hex digit into the vector half, positions 0 to 15;
            // length and digest stay right.
            subject[random() % 16] = 'g';
            break;
        case SubjectKind::Junk:
            subject = "Re: article " + std::to_string(first + i) + " about nothing";
            break;
        }
        const std::int64_t number = first + i;
        // The group gets a copy of the subject, as the original is moved into the result
        // afterwards.
        if (group)
            group->addArticle(number, subject,
                              "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA\r\n-----END PGP "
                              "MESSAGE-----");
        articles.push_back({number, kind, std::move(subject)});
    }
    return articles;
}

} // namespace vl::test
