// The re-join of wrapped armour lines over any text: it only ever takes line breaks out, never
// more lines than it was given, never touches an armour line, and a second pass changes nothing.
#include "text_decoding.h"
#include "workarea/message_records.h"

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace {

qsizetype armourLines(const QStringList& lines)
{
    qsizetype count = 0;
    for (const QString& line : lines)
        count += line.startsWith(QLatin1String("-----")) ? 1 : 0;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList before = vl::utf8OrLatin1(bytes).split(QLatin1Char('\n'));
    QStringList after = before;
    vl::rejoinWrappedArmourLines(after);
    if (after.size() > before.size() || after.join(QString()) != before.join(QString()))
        __builtin_trap();
    if (armourLines(after) != armourLines(before))
        __builtin_trap();
    // Nothing changes before the first BEGIN line of an encrypted block.
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before.at(i).trimmed() == QLatin1String("-----BEGIN PGP MESSAGE-----"))
            break;
        if (after.value(i) != before.at(i))
            __builtin_trap();
    }
    QStringList again = after;
    vl::rejoinWrappedArmourLines(again);
    if (again != after)
        __builtin_trap();

    // The Received Messages window's transfer from each BEGIN line takes that line first.
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!before.at(i).contains(QLatin1String("-----BEGIN PGP MESSAGE-----")))
            continue;
        const vl::RecordTransfer transfer =
            vl::transferFromRecord(vl::MessageRecord::Received, before, int(i));
        if (transfer.outcome != vl::RecordTransfer::Transferred || transfer.sourceLines < 1 ||
            i + transfer.sourceLines > before.size() ||
            (!transfer.lines.isEmpty() && transfer.lines.first() != before.at(i)))
            __builtin_trap();
    }
    return 0;
}
