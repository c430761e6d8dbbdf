/*
 * Times a bare socket exchange: it connects over loopback, consumes the greeting, then in each
 * iteration sends one command and receives until the reply ends with the lone dot line.
 */
#pragma once

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vl::bench {

// The baseline of the overview benchmarks: the same overview command on a plain socket to the
// server on 127.0.0.1, its reply only read until the list ends, nothing parsed.
inline void rawOverviewRead(benchmark::State& state, unsigned short port, std::string_view command,
                            std::int64_t lines)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("cannot connect");
        close(fd);
        return;
    }
    std::vector<char> buffer(64 * 1024);
    std::string tail;
    const auto readUntil = [&](std::string_view end) {
        tail.clear();
        for (;;) {
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                return false;
            tail.append(buffer.data(), static_cast<std::size_t>(n));
            // The last 16 bytes are enough to recognise an end split between two reads, such as
            // "\r\n." and then "\r\n": the longest end sought has 5 bytes.
            if (tail.size() > 16)
                tail.erase(0, tail.size() - 16);
            // The end counts only as the last bytes received, which works because one command is
            // outstanding at a time.
            if (tail.size() >= end.size() &&
                tail.compare(tail.size() - end.size(), end.size(), end) == 0)
                return true;
        }
    };
    readUntil("\r\n"); // greeting
    const std::string line = std::string(command) + "\r\n";
    for (auto _ : state) {
        // With MSG_NOSIGNAL a closed connection raises no SIGPIPE, which would by default end the
        // process; the loss shows in readUntil instead.
        send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        if (!readUntil("\r\n.\r\n"))
            state.SkipWithError("connection lost");
    }
    state.SetItemsProcessed(state.iterations() * lines);
    close(fd);
}

} // namespace vl::bench
