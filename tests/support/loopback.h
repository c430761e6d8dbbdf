#pragma once

// TCP on 127.0.0.1 for the test servers and the benchmarks: a listening socket on a free port,
// a connection to a port, and the accept loop that a wake pipe can end.

#include <cstdint>

namespace vl::test {

// Listens on 127.0.0.1 at a port the system chooses, put into port; throws when it cannot.
int listenOnLoopback(std::uint16_t& port);

// A connection to 127.0.0.1:port with Nagle off, or -1.
int connectLoopback(std::uint16_t port);

// Waits for the next connection on listenFd and returns it (close-on-exec), or -1 once wakeFd
// becomes readable or the wait fails.
int acceptUnlessWoken(int listenFd, int wakeFd);

} // namespace vl::test
