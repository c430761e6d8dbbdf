#pragma once

// A scripted news server on 127.0.0.1 for tests: it listens on an ephemeral port, serves one
// connection at a time in a thread of the test process, answers each command line through a
// script or a handler, and records every byte it received.
//
//   vl::test::NntpTestServer server;                    // greeting "200 ready"
//   server.play({vl::test::Answer::send("200 reader\r\n"), ...});
//   client.SetPort(server.port());
//   ... then server.commands() / server.received() hold what the client sent.
//
// A served news group (NewsGroup) answers GROUP, OVER/XOVER, ARTICLE, MODE READER,
// CAPABILITIES, AUTHINFO and QUIT like a real server, for the check and download tests;
// generateOverview() fills one with hSub matches, near misses and junk.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vl::test {

// What the server does for one command line (or on accepting a connection, for the greeting).
struct Answer
{
    enum class Then
    {
        Continue, // keep reading commands
        Stall,    // answer nothing more on this connection, keep it open
        Drop      // close the connection
    };
    std::string bytes; // sent as they stand: the answer's lines with their CR LF
    Then then = Then::Continue;
    // Sent after bytes without being copied: a large prepared answer served again and again.
    std::shared_ptr<const std::string> shared;
    // When above zero, bytes (and shared) go out one byte at a time with this pause after each:
    // a server that trickles.
    std::chrono::milliseconds trickle{0};

    static Answer send(std::string bytes) { return {std::move(bytes), Then::Continue, {}, {}}; }
    static Answer send(std::shared_ptr<const std::string> prepared)
    {
        Answer answer;
        answer.shared = std::move(prepared);
        return answer;
    }
    // Sends bytes one byte every interval, then goes on as usual.
    static Answer trickled(std::string bytes, std::chrono::milliseconds interval)
    {
        Answer answer{std::move(bytes), Then::Continue, {}, {}};
        answer.trickle = interval;
        return answer;
    }
    // Sends bytesFirst (maybe only part of a reply), then falls silent.
    static Answer stall(std::string bytesFirst = {})
    {
        return {std::move(bytesFirst), Then::Stall, {}, {}};
    }
    // Sends bytesFirst, then closes the connection.
    static Answer drop(std::string bytesFirst = {})
    {
        return {std::move(bytesFirst), Then::Drop, {}, {}};
    }
};

// Answers one command line (without its CR LF).
using Handler = std::function<Answer(const std::string& command)>;

class NntpTestServer
{
public:
    explicit NntpTestServer(Answer greeting = Answer::send("200 ready\r\n"));
    NntpTestServer(const NntpTestServer&) = delete;
    NntpTestServer& operator=(const NntpTestServer&) = delete;
    ~NntpTestServer();

    std::uint16_t port() const { return m_port; }

    // The greeting sent on each new connection.
    void setGreeting(Answer greeting);
    // The n-th command line received (over all connections) gets the n-th answer; commands past
    // the script's end get "500 unexpected command".
    void play(std::vector<Answer> script);
    // Every command line is answered by handler (replaces a script).
    void serve(Handler handler);
    // Each connection is answered by a fresh handler of the group (its own selection and login).
    void serve(const class NewsGroup& group);
    // Overrides the script or handler for the first command that starts with prefix (case
    // ignored): the connection is closed after sending partial (nothing by default).
    void dropAt(std::string prefix, std::string partial = {});
    // Likewise, but the server falls silent after partial.
    void stallAt(std::string prefix, std::string partial = {});
    // Each answer's first line and the rest of it are written apart, as real servers do.
    void splitReplies(bool split);

    // Every byte received so far, over all connections, exactly as it came.
    std::string received() const;
    // The command lines received so far, without their line ends.
    std::vector<std::string> commands() const;
    int connections() const;
    // Waits until the client has closed its current connection (or the server dropped it).
    bool waitForClose(std::chrono::milliseconds timeout) const;

private:
    struct Trap
    {
        std::string prefix;
        Answer answer;
    };
    void run();
    void serveConnection(int fd);
    Answer answerFor(const std::string& command);
    bool sendAnswer(int fd, const Answer& answer);
    static bool sendAll(int fd, std::string_view bytes);

    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    std::uint16_t m_port = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Answer m_greeting;
    std::vector<Answer> m_script;
    std::size_t m_scriptNext = 0;
    std::function<Handler()> m_handlerFactory;
    Handler m_handler; // of the current connection
    std::vector<Trap> m_traps;
    std::string m_received;
    std::vector<std::string> m_commands;
    int m_connections = 0;
    bool m_connectionOpen = false;
    bool m_split = false;

    std::thread m_thread;
};

// A news group served like a real reader server. Article numbers are 64-bit.
class NewsGroup
{
public:
    explicit NewsGroup(std::string name) : m_name(std::move(name)) {}

    // Adds an article with these fields; its overview line is built from them (tab-separated,
    // RFC 3977 order) and its text is headers, a blank line and body (lines joined by CR LF).
    void addArticle(std::int64_t number, std::string subject, std::string body);
    // Adds an overview line and article text exactly as given (no dot-stuffing yet).
    void addRaw(std::int64_t number, std::string overviewLine, std::string articleText);
    // Demands AUTHINFO USER/PASS before GROUP, OVER/XOVER and ARTICLE (answers 480 until then).
    void requireLogin(std::string user, std::string password);
    // Whether CAPABILITIES lists OVER (otherwise the client must use XOVER).
    void advertiseOver(bool over) { m_advertiseOver = over; }

    const std::string& name() const { return m_name; }
    std::int64_t low() const;
    std::int64_t high() const;

    // A handler for NntpTestServer::serve(); it keeps its own copy of the group and the
    // per-connection state (selected group, login).
    Handler handler() const;

private:
    struct Article
    {
        std::string overview;
        std::string text;
    };
    std::string m_name;
    std::map<std::int64_t, Article> m_articles;
    std::string m_user, m_password;
    bool m_advertiseOver = true;
};

// The hSub of the 8 vector bytes for secret: 16 hex digits of the vector (lower case), then the
// first 16 bytes of SHA-256(vector + secret) in lower-case hex. Computed with the system's
// libcrypto, independently of the product's own SHA-256.
std::string hSubFor(const std::array<std::uint8_t, 8>& vector, std::string_view secret);

enum class SubjectKind
{
    Match,        // an hSub for the secret
    UpperVector,  // a match whose vector digits are upper case (still a match)
    UpperDigest,  // right digest, written in upper case (no match)
    WrongDigit,   // one digest digit changed (no match)
    OtherSecret,  // an hSub for another secret (no match)
    Short,        // 47 characters (no match)
    Long,         // 49 characters (no match)
    NonHexVector, // a "g" in the vector (no match)
    Junk          // an ordinary subject
};

struct GeneratedArticle
{
    std::int64_t number;
    SubjectKind kind;
    std::string subject;
};

// count articles numbered from first, kinds mixed at random (seeded, so the same every run);
// about one in eight is a match. Added to group when given.
std::vector<GeneratedArticle> generateOverview(std::int64_t first, int count,
                                               std::string_view secret, unsigned seed,
                                               NewsGroup* group = nullptr);

bool isMatch(SubjectKind kind);

// A port on 127.0.0.1 where nothing listens (bound once, then released).
std::uint16_t unusedPort();

} // namespace vl::test
