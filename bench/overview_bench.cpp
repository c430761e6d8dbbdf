// Overview parsing of 100 000 lines from the scripted server, against merely reading the same
// bytes from the socket.

#include "nntp.h"
#include "nntp_test_server.h"
#include "ratio_reporter.h"

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int overviewLines = 100000;

// One server for both benchmarks: it answers every XOVER with the same prepared overview.
vl::test::NntpTestServer& server()
{
    static const auto instance = [] {
        vl::test::NewsGroup group("alt.anonymous.messages");
        vl::test::generateOverview(1, overviewLines, "my secret subject", 1, &group);
        // The group builds its list once; the server then sends the same bytes every time.
        auto handler = group.handler();
        handler("GROUP alt.anonymous.messages");
        const auto prepared = std::make_shared<const std::string>(
            handler("XOVER 1-" + std::to_string(overviewLines)).bytes);
        auto s = std::make_unique<vl::test::NntpTestServer>();
        s->serve([prepared](const std::string& command) {
            if (command.rfind("XOVER", 0) == 0)
                return vl::test::Answer::send(*prepared);
            if (command.rfind("MODE", 0) == 0)
                return vl::test::Answer::send("200 reader\r\n");
            return vl::test::Answer::send("500 what?\r\n");
        });
        return s;
    }();
    return *instance;
}

void OverviewParse(benchmark::State& state)
{
    vl::TIdNNTP nntp;
    nntp.SetHost("127.0.0.1");
    nntp.SetPort(server().port());
    nntp.NntpConnect();
    std::vector<std::string> lines;
    lines.reserve(overviewLines);
    for (auto _ : state) {
        lines.clear();
        nntp.NntpOverview("1-100000", lines);
        if (lines.size() != overviewLines)
            state.SkipWithError("wrong number of overview lines");
    }
    state.SetItemsProcessed(state.iterations() * overviewLines);
    nntp.NntpClose(false);
}
BENCHMARK(OverviewParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same request, its reply only read from the socket until the list ends.
void OverviewRawRead(benchmark::State& state)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server().port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    std::vector<char> buffer(64 * 1024);
    const auto readUntil = [&](std::string_view end) {
        std::string tail;
        for (;;) {
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                return false;
            tail.append(buffer.data(), static_cast<std::size_t>(n));
            if (tail.size() > 16)
                tail.erase(0, tail.size() - 16);
            if (tail.size() >= end.size() &&
                tail.compare(tail.size() - end.size(), end.size(), end) == 0)
                return true;
        }
    };
    readUntil("\r\n"); // greeting
    const std::string command = "XOVER 1-100000\r\n";
    for (auto _ : state) {
        send(fd, command.data(), command.size(), MSG_NOSIGNAL);
        if (!readUntil("\r\n.\r\n"))
            state.SkipWithError("connection lost");
    }
    state.SetItemsProcessed(state.iterations() * overviewLines);
    close(fd);
}
BENCHMARK(OverviewRawRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return vl::bench::runWithRatios(argc, argv,
                                    {{"OverviewParse/real_time", "OverviewRawRead/real_time"}});
}
