// The readers of long texts the user or the server supplies, at 1 and 16 MiB: the re-join of
// wrapped armour lines, the send's header check, the composition of the message for mix, and
// the line reading of the mint and of a record file (CR LF line ends). Each is measured against
// a floor in the same run: the least any pass over those lines costs (the lines copied, the
// file read into lines, the text copied).

#include "mixmaster/sending.h"
#include "mixmaster/work_area_lines.h"
#include "ratio_reporter.h"
#include "workarea/message_records.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

// A text of short lines with CR LF line ends, as the mint reads the work area and files.
QString crLfText(qsizetype bytes)
{
    return QStringLiteral("a short line\r\n").repeated(bytes / 14 + 1);
}

void MintLineReading(benchmark::State& state)
{
    const QString text = crLfText(state.range(0) * kMiB);
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::workAreaLines(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

// The floor: the text split at its LF alone.
void MintLineFloor(benchmark::State& state)
{
    const QString text = crLfText(state.range(0) * kMiB);
    for (auto _ : state)
        benchmark::DoNotOptimize(text.split(QLatin1Char('\n')));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

QString recordFile(const QTemporaryDir& dir, qsizetype bytes)
{
    const QString path = dir.filePath(QStringLiteral("ReceivedMsgs.txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray("a short line\r\n").repeated(bytes / 14 + 1));
    return path;
}

void RecordLoad(benchmark::State& state)
{
    const QTemporaryDir dir;
    const QString path = recordFile(dir, state.range(0) * kMiB);
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::loadMessageRecord(path));
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

// The floor: the file read and decoded whole.
void RecordLoadFloor(benchmark::State& state)
{
    const QTemporaryDir dir;
    const QString path = recordFile(dir, state.range(0) * kMiB);
    for (auto _ : state) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            benchmark::DoNotOptimize(QString::fromUtf8(file.readAll()));
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

} // namespace

BENCHMARK(MintLineReading)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(MintLineFloor)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordLoad)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordLoadFloor)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);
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
    pairs.emplace_back("MintLineReading/1", "MintLineFloor/1");
    pairs.emplace_back("MintLineReading/16", "MintLineFloor/16");
    pairs.emplace_back("RecordLoad/1", "RecordLoadFloor/1");
    pairs.emplace_back("RecordLoad/32", "RecordLoadFloor/32");
    // Linear: the 16 MiB run takes about 16 times the 1 MiB run.
    pairs.emplace_back("RejoinShortLines/1", "RejoinShortLines/16");
    pairs.emplace_back("SendHeaderCheck/1", "SendHeaderCheck/16");
    pairs.emplace_back("Composition/1", "Composition/16");
    return vl::bench::runWithRatios(argc, argv, pairs);
}
