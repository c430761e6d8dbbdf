// The readers of long texts the user or the server supplies, at 1 and 16 MiB: the re-join of
// wrapped armour lines, the send's header check and the composition of the message for mix.
// Each is measured against a floor in the same run: the least any pass over those lines costs
// (the same text split into its lines and joined again, or the lines copied).

#include "mixmaster/sending.h"
#include "mixmaster/work_area_lines.h"
#include "ratio_reporter.h"
#include "workarea/message_records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace {

constexpr qsizetype kMiB = 1024 * 1024;

// An armoured block whose 64-character lines a news path wrapped into 40 and 24, as in a body
// shown from the grid.
QStringList wrappedArmour(qsizetype bytes)
{
    QStringList lines{QStringLiteral("-----BEGIN PGP MESSAGE-----"), QString()};
    const QString piece40(40, QLatin1Char('A'));
    const QString piece24(24, QLatin1Char('B'));
    for (qsizetype size = 0; size < bytes; size += 66) {
        lines << piece40 << piece24;
    }
    lines << QStringLiteral("CCCC") << QStringLiteral("=abcd")
          << QStringLiteral("-----END PGP MESSAGE-----");
    return lines;
}

// An article of short lines only: every line a candidate for joining.
QStringList shortLines(qsizetype bytes)
{
    QStringList lines{QStringLiteral("-----BEGIN PGP MESSAGE-----"), QString()};
    for (qsizetype size = 0; size < bytes; size += 9)
        lines << QStringLiteral("abcdefgh");
    lines << QStringLiteral("=abcd") << QStringLiteral("-----END PGP MESSAGE-----");
    return lines;
}

qsizetype textSize(const QStringList& lines)
{
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 1;
    return size;
}

// The floor of a line-wise pass: the lines copied into a new list.
void copyFloor(benchmark::State& state, const QStringList& lines)
{
    for (auto _ : state) {
        QStringList copy;
        copy.reserve(lines.size());
        for (const QString& line : lines)
            copy.append(QString(line.constData(), line.size()));
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(state.iterations() * textSize(lines));
}

void Rejoin(benchmark::State& state, QStringList (*make)(qsizetype))
{
    const QStringList lines = make(state.range(0) * kMiB);
    for (auto _ : state) {
        state.PauseTiming();
        QStringList work = lines;
        work.detach();
        state.ResumeTiming();
        vl::rejoinWrappedArmourLines(work);
        benchmark::DoNotOptimize(work);
    }
    state.SetBytesProcessed(state.iterations() * textSize(lines));
}

void RejoinWrapped(benchmark::State& state)
{
    Rejoin(state, wrappedArmour);
}
void RejoinShortLines(benchmark::State& state)
{
    Rejoin(state, shortLines);
}
void RejoinFloor(benchmark::State& state)
{
    copyFloor(state, shortLines(state.range(0) * kMiB));
}

// A SendHeaders.txt mostly of comments and empty lines, with the three headers at its end.
QByteArray sendHeaders(qsizetype bytes)
{
    QByteArray text;
    text.reserve(bytes + 100);
    while (text.size() < bytes)
        text += "; a comment\r\n\r\n# another\r\n";
    text += "To: send@nym.test\r\nChain: alpha,beta\r\nSubject: via the nym\r\n";
    return text;
}

void SendHeaderCheck(benchmark::State& state)
{
    const QByteArray contents = sendHeaders(state.range(0) * kMiB);
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::usableSendHeaders(contents));
    state.SetBytesProcessed(state.iterations() * contents.size());
}

// The floor: the file read into its lines, which the check must do first.
void SendHeaderFloor(benchmark::State& state)
{
    const QByteArray contents = sendHeaders(state.range(0) * kMiB);
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::fileLines(contents));
    state.SetBytesProcessed(state.iterations() * contents.size());
}

// A minted message of short lines with runs of empty ones, the armour at its end.
QStringList message(qsizetype bytes)
{
    QStringList lines;
    for (qsizetype size = 0; size < bytes; size += 12)
        lines << QStringLiteral(" a line  ") << QString() << QString();
    lines << QStringLiteral("-----BEGIN PGP MESSAGE-----") << QStringLiteral("=abcd")
          << QStringLiteral("-----END PGP MESSAGE-----");
    return lines;
}

const QStringList kHeaders{QStringLiteral("To: send@nym.test"), QStringLiteral("Chain: alpha"),
                           QStringLiteral("Subject: hi")};

void Composition(benchmark::State& state)
{
    const QStringList lines = message(state.range(0) * kMiB);
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::composeMixMessage(kHeaders, lines));
    state.SetBytesProcessed(state.iterations() * textSize(lines));
}

void CompositionFloor(benchmark::State& state)
{
    copyFloor(state, kHeaders + message(state.range(0) * kMiB));
}

} // namespace

BENCHMARK(RejoinWrapped)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(RejoinShortLines)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(RejoinFloor)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(SendHeaderCheck)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(SendHeaderFloor)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(Composition)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(CompositionFloor)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const char* size : {"1", "16"}) {
        const std::string s = std::string("/") + size;
        pairs.emplace_back("RejoinWrapped" + s, "RejoinFloor" + s);
        pairs.emplace_back("RejoinShortLines" + s, "RejoinFloor" + s);
        pairs.emplace_back("SendHeaderCheck" + s, "SendHeaderFloor" + s);
        pairs.emplace_back("Composition" + s, "CompositionFloor" + s);
    }
    // Linear: the 16 MiB run takes about 16 times the 1 MiB run.
    pairs.emplace_back("RejoinShortLines/1", "RejoinShortLines/16");
    pairs.emplace_back("SendHeaderCheck/1", "SendHeaderCheck/16");
    pairs.emplace_back("Composition/1", "Composition/16");
    return vl::bench::runWithRatios(argc, argv, pairs);
}
