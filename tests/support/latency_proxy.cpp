/*
 * Relays loopback TCP connections to an upstream port and holds the bytes of both directions back
 * by a set delay. An accept thread pairs a client socket with a new upstream socket in a Link,
 * whose two Pumps carry one direction apiece. In a Pump the reader queues chunks with a due time
 * and the writer sleeps until then before sending. Teardown has a fixed order: stop the accept
 * thread, shut the sockets down to unblock the pumps, then join them.
 */
#include "latency_proxy.h"

#include "loopback.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace vl::test {

namespace {

using Clock = std::chrono::steady_clock;

// One direction: a reader takes chunks as they arrive and stamps them, a writer hands each on
// once its time has come.
class Pump
{
public:
    Pump(int from, int to, std::chrono::milliseconds delay) : m_from(from), m_to(to), m_delay(delay)
    {
        // The threads start in the body, when the mutex, condition variable and queue they use are
        // already constructed.
        m_reader = std::thread([this] { read(); });
        m_writer = std::thread([this] { write(); });
    }
    ~Pump()
    {
        m_reader.join();
        m_writer.join();
    }

private:
    struct Chunk
    {
        Clock::time_point due;
        std::string bytes; // empty: the end of the stream
    };

    void read()
    {
        std::string buffer(64 * 1024, '\0');
        for (;;) {
            const ssize_t n = recv(m_from, buffer.data(), buffer.size(), 0);
            if (n < 0 && errno == EINTR)
                continue;
            // End of stream and a read error both queue an empty chunk, so the close is delayed
            // like the data and cannot overtake it. With a 25 ms delay, bytes read at 100 ms and
            // 110 ms are due at 125 and 135.
            push({Clock::now() + m_delay,
                  n > 0 ? buffer.substr(0, static_cast<std::size_t>(n)) : std::string()});
            if (n <= 0)
                return;
        }
    }
    void push(Chunk chunk)
    {
        const std::lock_guard lock(m_mutex);
        m_chunks.push_back(std::move(chunk));
        m_ready.notify_one();
    }
    void write()
    {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_chunks.empty(); });
                chunk = std::move(m_chunks.front());
                m_chunks.pop_front();
            }
            // Sleeps with the mutex released, so the reader can go on queueing meanwhile.
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty()) {
                // Closes just the sending half: the other direction can still carry data.
                shutdown(m_to, SHUT_WR);
                return;
            }
            std::string_view rest = chunk.bytes;
            while (!rest.empty()) {
                const ssize_t n = send(m_to, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    // The target takes no more bytes, so reading stops too. The reader then queues
                    // its empty chunk, which is what ends this loop.
                    shutdown(m_from, SHUT_RD);
                    rest = {};
                    break;
                }
                rest.remove_prefix(static_cast<std::size_t>(n));
            }
        }
    }

    int m_from;
    int m_to;
    std::chrono::milliseconds m_delay;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Chunk> m_chunks;
    std::thread m_reader;
    std::thread m_writer;
};

} // namespace

struct LatencyProxy::Link
{
    Link(int client, int server, std::chrono::milliseconds delay)
        : clientFd(client), serverFd(server), up(client, server, delay), down(server, client, delay)
    {
    }
    ~Link()
    {
        // Must come before the pumps are destroyed: their destructors join readers that may be
        // blocked in recv, and the shutdown makes recv return.
        shutdown(clientFd, SHUT_RDWR);
        shutdown(serverFd, SHUT_RDWR);
    }
    int clientFd;
    int serverFd;
    Pump up;
    Pump down;
};

LatencyProxy::LatencyProxy(std::uint16_t upstreamPort, std::chrono::milliseconds delay)
    : m_upstreamPort(upstreamPort), m_delay(delay)
{
    m_listenFd = listenOnLoopback(m_port);
    if (pipe2(m_wakeFds, O_CLOEXEC) < 0) {
        close(m_listenFd);
        throw std::runtime_error("cannot start the latency proxy");
    }
    m_thread = std::thread([this] { run(); });
}

LatencyProxy::~LatencyProxy()
{
    const char stop = 's';
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFds[1], &stop, 1);
    m_thread.join();
    {
        const std::lock_guard lock(m_mutex);
        // Every link is shut down before the first is destroyed, so their last delays overlap:
        // three idle links at 25 ms end in about 25 ms, not 75.
        for (auto& link : m_links) {
            shutdown(link->clientFd, SHUT_RDWR);
            shutdown(link->serverFd, SHUT_RDWR);
        }
        m_links.clear();
    }
    close(m_listenFd);
    close(m_wakeFds[0]);
    close(m_wakeFds[1]);
}

void LatencyProxy::run()
{
    for (;;) {
        const int client = acceptUnlessWoken(m_listenFd, m_wakeFds[0]);
        if (client < 0)
            return;
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const int server = connectLoopback(m_upstreamPort);
        if (server < 0) {
            close(client);
            continue;
        }
        const std::lock_guard lock(m_mutex);
        m_links.push_back(std::make_unique<Link>(client, server, m_delay));
    }
}

} // namespace vl::test
