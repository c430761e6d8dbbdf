// Overview parsing of 100 000 lines from the scripted server, against merely reading the same
// bytes from the socket.

#include "nntp.h"
#include "nntp_test_server.h"
#include "ratio_reporter.h"
#include "raw_overview_read.h"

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
    vl::bench::rawOverviewRead(state, server().port(), "XOVER 1-100000", overviewLines);
}
BENCHMARK(OverviewRawRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return vl::bench::runWithRatios(argc, argv,
                                    {{"OverviewParse/real_time", "OverviewRawRead/real_time"}});
}
