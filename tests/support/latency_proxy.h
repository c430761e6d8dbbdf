#pragma once

// A TCP proxy on 127.0.0.1 that delivers every chunk it reads a fixed time late, in each
// direction: the latency of a far link, not a slow server. Chunks are read as they come and
// many are in flight at once, so the proxy adds delay but takes no bandwidth away.
//
//   vl::test::LatencyProxy proxy(server.port(), std::chrono::milliseconds(25));
//   client.SetPort(proxy.port());

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vl::test {

class LatencyProxy
{
public:
    LatencyProxy(std::uint16_t upstreamPort, std::chrono::milliseconds delay);
    LatencyProxy(const LatencyProxy&) = delete;
    LatencyProxy& operator=(const LatencyProxy&) = delete;
    ~LatencyProxy();

    std::uint16_t port() const { return m_port; }

private:
    struct Link;
    void run();

    std::uint16_t m_upstreamPort;
    std::chrono::milliseconds m_delay;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Link>> m_links;
    std::thread m_thread;
};

} // namespace vl::test
