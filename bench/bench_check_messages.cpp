// "Check for Messages" at 100 000 and 1 000 000 overview lines from a server on 127.0.0.1, in one
// run, each figure against its floor measured in the same run:
//   OverviewFloor  the same overview command on a plain socket, its reply only received into a
//                  reused buffer until the list ends;
//   CheckCode      the check's own code over the news-server client (log on, "Max msgs len" set so
//                  that the lines field is read, pauses at 0, the window stubbed);
//   CheckWindow    the whole check from the button of the real main window (offscreen).
// The floor and the check's code also run at 1 000 000 lines on 4, 2 and 1 processors, as under
// taskset: the benchmark's thread (and so every thread the check starts) is bound to the first
// processors this process may use. The server's process keeps all of them, as a news server on
// another machine takes nothing from the client's processors (under an outer taskset it shares
// them with the floor and the check).
// The log and the program folder are on /dev/shm when it is there, so that the disk's flush of
// the log at the end of a check (real, but a matter of the disk) does not enter the figures.
// Figures are medians of 21 interleaved rounds: wall time; cpu_ms, the processor time of the whole
// process (user + system, from getrusage, every thread counted); heap_growth_MiB, the growth of
// the heap in use from the start of a round to its highest point during the round. The overview
// is what the newsgroup looks like: nearly every subject is an hSub for somebody (each costs a
// full test), one in a thousand is the user's, one in ten is an ordinary subject.

#include "credential_store.h"
#include "keyboard_state.h"
#include "modal_msgbox.h"
#include "news/check_messages.h"
#include "news/hsub.h"
#include "nntp.h"
#include "nntp_test_server.h"
#include "pause.h"
#include "processor_mask.h"
#include "raw_overview_read.h"
#include "startup/program_folder.h"
#include "termination.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cctype>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kFirst = 1001;
const char kGroup[] = "alt.anonymous.messages";
const char kSecret[] = "my secret subject";
constexpr int kRounds = 21;
constexpr int kMaxMsgLen = 1000; // above every article's lines: the field is read, nothing skipped
constexpr int kAllLines = 1000000;
// The processor counts the floor and the check also run on, besides all.
constexpr int kFewerProcessors[] = {4, 2, 1};

std::int64_t highFor(int lines)
{
    return kFirst + lines - 1;
}

std::string overviewCommand(int lines)
{
    return "OVER " + std::to_string(kFirst) + "-" + std::to_string(highFor(lines));
}

struct Overview
{
    std::string reply; // "224 ...", the lines, "."
    int matches = 0;
};

Overview makeOverview(int lines)
{
    Overview overview;
    overview.reply = "224 overview follows\r\n";
    overview.reply.reserve(std::size_t(lines) * 160);
    std::mt19937_64 random(7);
    for (int i = 0; i < lines; ++i) {
        const std::int64_t number = kFirst + i;
        std::array<std::uint8_t, 8> vector{};
        for (auto& b : vector)
            b = std::uint8_t(random());
        std::string subject;
        if (i % 1000 == 500) {
            subject = vl::test::hSubFor(vector, kSecret);
            ++overview.matches;
        } else if (i % 10 == 3) {
            subject = "Re: article " + std::to_string(number) + " about nothing";
        } else {
            subject = vl::test::hSubFor(vector, "somebody else's secret");
        }
        const std::string n = std::to_string(number);
        overview.reply += n + "\t" + subject +
                          "\tNobody <nobody@test.invalid>\tMon, 21 Dec 2026 12:00:00 +0000\t<" + n +
                          "@test.invalid>\t\t" + std::to_string(1500 + i % 700) + "\t" +
                          std::to_string(20 + i % 80) + "\tXref: news " + kGroup + ":" + n + "\r\n";
    }
    overview.reply += ".\r\n";
    return overview;
}

// What this process knows of each size's overview. The overviews themselves are made in the
// server process only, so that this process's heap holds nothing of them.
struct Served
{
    std::uint16_t port = 0;
    std::int64_t bytes = 0;
    int matches = 0;
};

std::map<int, Served> gServed;

// One server per size in a process of its own (so that neither its time nor its memory counts
// as the check's), answering from its prepared bytes, so that it costs the same for every
// benchmark of that size.
std::unique_ptr<vl::test::NntpTestServer> serve(int lines, Served& served)
{
    Overview overview = makeOverview(lines);
    served.bytes = std::int64_t(overview.reply.size());
    served.matches = overview.matches;
    const auto reply = std::make_shared<const std::string>(std::move(overview.reply));
    const std::string group = "211 " + std::to_string(lines) + " " + std::to_string(kFirst) + " " +
                              std::to_string(highFor(lines)) + " " + kGroup + "\r\n";
    auto server = std::make_unique<vl::test::NntpTestServer>();
    server->serve([reply, group](const std::string& command) {
        const auto is = [&](std::string_view prefix) {
            return command.size() >= prefix.size() &&
                   std::equal(prefix.begin(), prefix.end(), command.begin(),
                              [](char a, char b) { return a == std::toupper(b); });
        };
        if (is("OVER") || is("XOVER"))
            return vl::test::Answer::send(reply);
        if (is("GROUP"))
            return vl::test::Answer::send(group);
        if (is("CAPABILITIES"))
            return vl::test::Answer::send(
                "101 capabilities\r\nVERSION 2\r\nREADER\r\nOVER\r\n.\r\n");
        if (is("MODE"))
            return vl::test::Answer::send("200 reader\r\n");
        if (is("QUIT"))
            return vl::test::Answer::drop("205 bye\r\n");
        return vl::test::Answer::send("500 what?\r\n");
    });
    return server;
}

// Forks the server process; it ends when this process does (its end of the pipe closes).
bool startServerProcess(const std::vector<int>& sizes)
{
    int ports[2], alive[2];
    if (pipe(ports) != 0 || pipe(alive) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(ports[0]);
        close(alive[1]);
        std::vector<std::unique_ptr<vl::test::NntpTestServer>> servers;
        for (const int lines : sizes) {
            Served served;
            servers.push_back(serve(lines, served));
            served.port = servers.back()->port();
            [[maybe_unused]] const ssize_t n = write(ports[1], &served, sizeof served);
        }
        close(ports[1]);
        char byte;
        while (read(alive[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(ports[1]);
    close(alive[0]);
    for (const int lines : sizes) {
        Served served;
        if (read(ports[0], &served, sizeof served) != sizeof served)
            return false;
        gServed[lines] = served;
    }
    close(ports[0]);
    return true;
}

Served served(int lines)
{
    return gServed.at(lines);
}

// A folder for the log, in memory where there is such a file system.
QString benchFolderTemplate()
{
    const QString shm = QStringLiteral("/dev/shm");
    return QDir(shm).exists() ? shm + QStringLiteral("/vl-bench-XXXXXX") : QString();
}

double heapInUseMiB()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// The highest heap in use since the round began, sampled at the check's pauses: the one after the
// scan comes while everything the scan kept is still held. (Sampling is not cheap enough to be
// done while the lines arrive.)
struct HeapSampler
{
    double start = 0;
    double peak = 0;
    void begin()
    {
        start = heapInUseMiB();
        peak = start;
    }
    void sample() { peak = std::max(peak, heapInUseMiB()); }
    double growth() const { return peak - start; }
};

HeapSampler gHeap;

// The processor time of the whole process so far, user and system, every thread counted (the
// workers of a check end before it does, and their time stays counted).
double processMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The window as far as the check needs one.
class BenchView : public vl::CheckView
{
public:
    std::int64_t wm = 0;
    int workAreaLines = 0;

    void setCheckCaption(const QString&) override {}
    void showServerHigh(std::int64_t) override {}
    std::int64_t watermark() const override { return wm; }
    void setWatermark(std::int64_t w) override { wm = w; }
    void saveRunStart(std::int64_t, std::int64_t) override {}
    void showProgress(int, int) override {}
    void setProgress(int) override {}
    void showProgressLabel(const QString&) override {}
    void hideProgress() override {}
    void clearStatusText() override {}
    void showStatus(const QString&, bool) override {}
    void hideStatus() override {}
    void appendWorkAreaLines(const QStringList& lines) override
    {
        workAreaLines += int(lines.size());
    }
    void notice(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void processEvents() override { QCoreApplication::processEvents(); }
};

void OverviewFloor(benchmark::State& state)
{
    const int lines = int(state.range(0));
    const Served s = served(lines);
    const vl::test::FirstProcessorsOnly limit(int(state.range(1)));
    // One round per run: the processor time of the run is the round's, with the connection's
    // opening (a few microseconds) besides.
    const double cpuStart = processMs();
    vl::bench::rawOverviewRead(state, s.port, overviewCommand(lines), lines);
    state.counters["cpu_ms"] = processMs() - cpuStart;
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

void CheckCode(benchmark::State& state)
{
    const int lines = int(state.range(0));
    const Served s = served(lines);
    const vl::test::FirstProcessorsOnly limit(int(state.range(1)));
    const auto previousPause = vl::setPauseFunction([](int) { gHeap.sample(); });
    vl::TIdNNTP nntp;
    nntp.SetHost("127.0.0.1");
    nntp.SetPort(s.port);
    nntp.NntpConnect();

    QTemporaryDir dir(benchFolderTemplate());
    vl::CheckSettings settings;
    settings.logFileOn = true;
    settings.maxMsgLen = kMaxMsgLen;
    settings.logPath = dir.filePath(QStringLiteral("log.txt"));
    BenchView view;
    vl::NntpCheckServer checkServer(nntp, [&](QString&) {
        // The watermark already lies in range: the rule would leave it.
        nntp.NntpSelectGroup(kGroup);
        return true;
    });
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(settings.logPath);
        view.wm = kFirst - 1;
        view.workAreaLines = 0;
        gHeap.begin();
        state.ResumeTiming();
        const double cpuStart = processMs();

        // As the window's wiring does it: the secret prepared once per check.
        vl::HSubMatcher hSub(QString::fromLatin1(kSecret));
        vl::CheckForMessages check(
            checkServer, view, [&hSub](std::string_view subject) { return hSub.matches(subject); },
            [] { return QDateTime::currentDateTime(); });
        const vl::CheckResult result = check.CheckHeadersOnly(settings);

        const double cpu = processMs() - cpuStart;
        state.PauseTiming();
        if (!result.completed || result.found != s.matches || view.workAreaLines != s.matches)
            state.SkipWithError("the check did not find every match");
        state.counters["cpu_ms"] = cpu;
        state.counters["heap_growth_MiB"] = gHeap.growth();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
    nntp.NntpClose(false);
    vl::setPauseFunction(previousPause);
}

void CheckWindow(benchmark::State& state)
{
    const int lines = int(state.range(0));
    const Served s = served(lines);
    QTemporaryDir dir(benchFolderTemplate());
    vl::setProgramFolder(dir.path());
    QDir(dir.path()).mkdir(QStringLiteral("System"));
    const QString logPath = dir.filePath(QStringLiteral("System/log.txt"));
    const auto previousQuery =
        vl::setModifierQuery([] { return Qt::KeyboardModifiers(Qt::NoModifier); });
    const auto previousPause = vl::setPauseFunction([](int) { gHeap.sample(); });
    {
        vl::MemoryCredentialStore store;
        vl::TMsgBxDlg1 box;
        vl::TForm1 form(&store);
        form.setMessageBoxes({&box, nullptr});
        form.clientState().ActivatedOnce = true;
        form.show();
        QApplication::processEvents();
        form.NewsGroupNm->setText(QString::fromLatin1(kGroup));
        form.MaxMsgDL->setValue(lines);
        form.MaxMsgLen->setValue(kMaxMsgLen);
        form.StaticSubjectEB->setText(QString::fromLatin1(kSecret));
        form.paramSettings().LogFileOn = true;
        form.IdNNTP1.SetHost("127.0.0.1");
        form.IdNNTP1.SetPort(s.port);
        form.IdNNTP1.NntpConnect();
        const QString expectedLast = QString::number(kFirst + 500 + 1000 * (s.matches - 1));
        for (auto _ : state) {
            state.PauseTiming();
            QFile::remove(logPath);
            form.Memo1->clear();
            form.HighWtrMark->setText(QString::number(kFirst - 1));
            QApplication::processEvents();
            gHeap.begin();
            state.ResumeTiming();
            const double cpuStart = processMs();

            form.GetHeadersOnly->click();

            const double cpu = processMs() - cpuStart;
            state.PauseTiming();
            const QString text = form.Memo1->toPlainText();
            if (text.count(QLatin1Char('\n')) + 1 != s.matches || !text.endsWith(expectedLast))
                state.SkipWithError("the window did not list every match");
            state.counters["cpu_ms"] = cpu;
            state.counters["heap_growth_MiB"] = gHeap.growth();
            state.ResumeTiming();
        }
        form.IdNNTP1.NntpClose(false);
    }
    // The window's end asks the program to end, which would abandon the next run's checks.
    vl::clearTerminationRequest();
    state.SetBytesProcessed(state.iterations() * s.bytes);
    vl::setPauseFunction(previousPause);
    vl::setModifierQuery(previousQuery);
}

// The medians of every benchmark, by name and arguments, for the ratios printed at the end.
class CheckReporter : public benchmark::ConsoleReporter
{
public:
    struct Median
    {
        double wallMs = 0;
        double cpuMs = 0;
        double heapMiB = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate ||
                run.aggregate_name != "median")
                continue;
            const auto counter = [&](const char* name) {
                const auto it = run.counters.find(name);
                return it == run.counters.end() ? 0.0 : double(it->second);
            };
            medians_[key(run.run_name.function_name, run.run_name.args)] = {
                run.GetAdjustedRealTime(), counter("cpu_ms"), counter("heap_growth_MiB")};
            rounds_ = run.repetitions;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    static std::string key(const std::string& function, const std::string& args)
    {
        return function + "/" + args;
    }

    const Median* find(const char* function, int lines, int processors) const
    {
        const auto it =
            medians_.find(key(function, "lines:" + std::to_string(lines) +
                                            "/processors:" + std::to_string(processors)));
        return it == medians_.end() ? nullptr : &it->second;
    }

    // One line per size and processor count: the check's wall time and processor time, each as a
    // multiple of the floor's in the same run, and the check's heap growth.
    void printRatios(const std::vector<std::pair<int, int>>& runs) const
    {
        std::printf(
            "\nMedians of %lld interleaved rounds; each ratio divides the check's figure by "
            "the floor's on the same processors (OverviewFloor: the plain receive):\n",
            static_cast<long long>(rounds_));
        for (const auto& [lines, processors] : runs) {
            const Median* floor = find("OverviewFloor", lines, processors);
            if (floor == nullptr || floor->wallMs <= 0 || floor->cpuMs <= 0)
                continue;
            for (const char* check : {"CheckCode", "CheckWindow"}) {
                const Median* m = find(check, lines, processors);
                if (m == nullptr)
                    continue;
                std::printf("  %7d lines, %2d processors: wall: %s / OverviewFloor = %.2fx (%.1f / "
                            "%.1f ms)   cpu (user+system): %s / OverviewFloor = %.2fx (%.0f / %.0f "
                            "ms)   %s heap growth: %.1f MiB\n",
                            lines, processors, check, m->wallMs / floor->wallMs, m->wallMs,
                            floor->wallMs, check, m->cpuMs / floor->cpuMs, m->cpuMs, floor->cpuMs,
                            check, m->heapMiB);
            }
        }
    }

private:
    std::map<std::string, Median> medians_;
    std::int64_t rounds_ = 0;
};

benchmark::internal::Benchmark* configure(benchmark::internal::Benchmark* b)
{
    return b->ArgNames({"lines", "processors"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(kRounds)
        ->ComputeStatistics("min", [](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end());
        });
}

} // namespace

int main(int argc, char** argv)
{
    const int all = int(vl::test::allowedProcessors().size());
    const std::vector<int> sizes = {100000, kAllLines};
    if (all == 0 || !startServerProcess(sizes)) {
        std::perror("server process");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Every size on all processors; the largest also on fewer, for the floor and the check's code.
    std::vector<std::pair<int, int>> runs;
    for (const int lines : sizes)
        runs.emplace_back(lines, all);
    for (const int processors : kFewerProcessors) {
        if (processors < all)
            runs.emplace_back(kAllLines, processors);
    }
    for (const auto& [lines, processors] : runs) {
        configure(benchmark::RegisterBenchmark("OverviewFloor", OverviewFloor))
            ->Args({lines, processors});
        configure(benchmark::RegisterBenchmark("CheckCode", CheckCode))->Args({lines, processors});
        if (processors == all)
            configure(benchmark::RegisterBenchmark("CheckWindow", CheckWindow))
                ->Args({lines, processors});
    }

    // The rounds of the floor and of the checks run interleaved, so that a drift of the machine
    // during the run weighs on all of them alike (a flag given on the command line wins).
    std::vector<char*> args(argv, argv + argc);
    char interleaved[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleaved);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    CheckReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(runs);
    benchmark::Shutdown();
    return 0;
}
