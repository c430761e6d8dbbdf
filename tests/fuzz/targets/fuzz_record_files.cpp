// The loader of the two record files and their windows' transfers over any file: every line reads
// by the text rule and goes back to exactly its bytes, and a transfer takes only lines that
// follow the clicked one.
#include "text_decoding.h"
#include "workarea/message_records.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/vl-fuzz-records-XXXXXX")
                                 : QString());
    const QString path = dir.filePath(QStringLiteral("ReceivedMsgs.txt"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        __builtin_trap();
    file.close();

    std::vector<bool> latin1;
    const std::optional<QString> text = vl::loadMessageRecord(path, &latin1);
    if (!text)
        __builtin_trap();
    const QStringList lines = text->split(QLatin1Char('\n'));
    const QList<QByteArray> rawLines = bytes.split('\n');
    if (lines.size() != rawLines.size() || latin1.size() != std::size_t(lines.size()))
        __builtin_trap();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray raw = rawLines.at(i);
        if (i + 1 < rawLines.size() && raw.endsWith('\r'))
            raw.chop(1);
        if (vl::textBytes(lines.at(i), latin1[std::size_t(i)]) != raw)
            __builtin_trap();
    }

    // One transfer each way from a line the input picks.
    const int caret = lines.isEmpty() ? 0 : int(size % std::size_t(lines.size()));
    for (const vl::MessageRecord record : {vl::MessageRecord::Sent, vl::MessageRecord::Received}) {
        const vl::RecordTransfer transfer = vl::transferFromRecord(record, lines, caret);
        if (transfer.outcome != vl::RecordTransfer::Transferred)
            continue;
        if (transfer.sourceLines < 1 || caret + transfer.sourceLines > lines.size() ||
            transfer.lines.size() > transfer.sourceLines)
            __builtin_trap();
        if (!transfer.lines.isEmpty() && transfer.lines.constLast().isEmpty())
            __builtin_trap(); // empty lines at the end are dropped
    }
    return 0;
}
