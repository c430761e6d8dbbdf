// "Check for Messages" over 100 000 overview lines from the scripted server on 127.0.0.1,
// through the real check code (fixed pauses at 0, logging on), against merely reading the same
// overview bytes from the socket. Also reports the peak memory.

#include "news/check_messages.h"
#include "news/hsub.h"
#include "nntp.h"
#include "nntp_test_server.h"
#include "pause.h"
#include "ratio_reporter.h"
#include "raw_overview_read.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cctype>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kLines = 100000;
constexpr std::int64_t kFirst = 1001;
constexpr std::int64_t kHigh = kFirst + kLines - 1;
constexpr std::int64_t kWatermark = kFirst - 1;
const char kGroup[] = "alt.anonymous.messages";
const char kSecret[] = "my secret subject";
const std::string kOverviewCommand = "OVER " + std::to_string(kFirst) + "-" + std::to_string(kHigh);

int gMatches = 0;

// The server answers from replies prepared once, so that it costs the same for both benchmarks.
vl::test::NntpTestServer& server()
{
    static const auto instance = [] {
        vl::test::NewsGroup group(kGroup);
        for (const auto& article : vl::test::generateOverview(kFirst, kLines, kSecret, 7, &group))
            gMatches += vl::test::isMatch(article.kind) ? 1 : 0;
        auto handler = group.handler();
        const auto capabilities =
            std::make_shared<const std::string>(handler("CAPABILITIES").bytes);
        const auto selected =
            std::make_shared<const std::string>(handler(std::string("GROUP ") + kGroup).bytes);
        const auto overview = std::make_shared<const std::string>(handler(kOverviewCommand).bytes);
        auto s = std::make_unique<vl::test::NntpTestServer>();
        s->serve([=](const std::string& command) {
            const auto is = [&](std::string_view prefix) {
                return command.size() >= prefix.size() &&
                       std::equal(prefix.begin(), prefix.end(), command.begin(),
                                  [](char a, char b) { return a == std::toupper(b); });
            };
            if (is("OVER") || is("XOVER"))
                return vl::test::Answer::send(*overview);
            if (is("GROUP"))
                return vl::test::Answer::send(*selected);
            if (is("CAPABILITIES"))
                return vl::test::Answer::send(*capabilities);
            if (is("MODE"))
                return vl::test::Answer::send("200 reader\r\n");
            return vl::test::Answer::send("500 what?\r\n");
        });
        return s;
    }();
    return *instance;
}

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double heapInUseMiB()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// The window as far as the check needs one; it samples the heap whenever the check would paint.
class BenchView : public vl::CheckView
{
public:
    std::int64_t wm = kWatermark;
    double heapPeak = 0;
    int workAreaLines = 0;

    void setCheckCaption(const QString&) override {}
    void showServerHigh(std::int64_t) override {}
    std::int64_t watermark() const override { return wm; }
    void setWatermark(std::int64_t w) override { wm = w; }
    void saveRunStart(std::int64_t, std::int64_t) override {}
    void showProgress(int, int) override { sample(); }
    void setProgress(int) override {}
    void showProgressLabel(const QString&) override {}
    void hideProgress() override { sample(); }
    void clearStatusText() override {}
    void showStatus(const QString&, bool) override {}
    void hideStatus() override {}
    void appendWorkAreaLines(const QStringList& lines) override
    {
        workAreaLines += int(lines.size());
    }
    void notice(const QString&) override {}
    void processEvents() override
    {
        sample();
        QCoreApplication::processEvents();
    }

private:
    void sample() { heapPeak = std::max(heapPeak, heapInUseMiB()); }
};

// withHSub false: every subject test answers no at once, which leaves the check's own cost.
void runCheck(benchmark::State& state, bool withHSub)
{
    const auto previousPause = vl::setPauseFunction([](int) {});
    vl::TIdNNTP nntp;
    nntp.SetHost("127.0.0.1");
    nntp.SetPort(server().port());
    nntp.NntpConnect();

    QTemporaryDir dir;
    vl::CheckSettings settings;
    settings.logFileOn = true;
    settings.logPath = dir.filePath(QStringLiteral("log.txt"));
    const QString secret = QString::fromLatin1(kSecret);
    vl::HSubTest hSub;
    BenchView view;
    vl::NntpCheckServer checkServer(nntp, [&](QString&) {
        // The watermark already lies in range: the rule would leave it.
        nntp.NntpSelectGroup(kGroup);
        return true;
    });
    vl::CheckForMessages check(
        checkServer, view,
        [&](std::string_view subject) {
            return withHSub &&
                   hSub.ChkForValidMessages(
                       QLatin1String(subject.data(), qsizetype(subject.size())), secret);
        },
        [] { return QDateTime::currentDateTime(); });

    double heapBefore = 0;
    double heapGrowth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(settings.logPath);
        view.wm = kWatermark;
        view.workAreaLines = 0;
        heapBefore = heapInUseMiB();
        view.heapPeak = heapBefore;
        state.ResumeTiming();

        const vl::CheckResult result = check.CheckHeadersOnly(settings);
        const int expected = withHSub ? gMatches : 0;
        if (!result.completed || result.found != expected || view.workAreaLines != expected)
            state.SkipWithError("the check did not find every match");
        heapGrowth = std::max(heapGrowth, view.heapPeak - heapBefore);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["heap_peak_MiB"] = heapGrowth;
    state.counters["peak_rss_MiB"] = peakRssMiB();
    nntp.NntpClose(false);
    vl::setPauseFunction(previousPause);
}

void CheckForMessages(benchmark::State& state)
{
    runCheck(state, true);
}
void CheckWithoutHSubTests(benchmark::State& state)
{
    runCheck(state, false);
}

// The news-server client receiving the same overview into its list of lines.
void OverviewReceive(benchmark::State& state)
{
    vl::TIdNNTP nntp;
    nntp.SetHost("127.0.0.1");
    nntp.SetPort(server().port());
    nntp.NntpConnect();
    nntp.NntpSelectGroup(kGroup);
    const std::string range = std::to_string(kFirst) + "-" + std::to_string(kHigh);
    for (auto _ : state) {
        std::vector<std::string> lines;
        lines.reserve(kLines);
        nntp.NntpOverview(range, lines);
        if (lines.size() != std::size_t(kLines))
            state.SkipWithError("wrong number of overview lines");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    nntp.NntpClose(false);
}

// The same request, its reply only read from the socket until the list ends.
void OverviewRawRead(benchmark::State& state)
{
    vl::bench::rawOverviewRead(state, server().port(), kOverviewCommand, kLines);
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

// Registered so that the baseline runs first: its peak memory is the floor of the process.
BENCHMARK(OverviewRawRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OverviewReceive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CheckWithoutHSubTests)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CheckForMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Rate ratios: lines per second as a share of the raw read's (the inverse of the time ratio).
    return vl::bench::runWithRatios(
        argc, argv,
        {{"CheckForMessages/real_time", "OverviewRawRead/real_time"},
         {"CheckWithoutHSubTests/real_time", "OverviewRawRead/real_time"},
         {"OverviewReceive/real_time", "OverviewRawRead/real_time"}});
}
