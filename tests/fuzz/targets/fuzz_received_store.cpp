// The store of downloaded messages and the lines it adds to System/ReceivedMsgs.txt, over any
// bodies: each record is one "Msg#: " line of the file, no body line reads as a line of the file's
// own, and a body whose lines the format keeps reads back as it was downloaded. The work area's
// text of a row goes back to the body's bytes.
#include "news/downloaded_messages.h"
#include "news/overview_line.h"
#include "received_file_reader.h"
#include "text_decoding.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// Bodies as the news-server client hands them over: lines without a bare LF, each followed by
// CR LF.
QByteArray asBody(QByteArray piece)
{
    piece.replace('\n', ' ');
    QByteArray body;
    for (const QByteArray& line : piece.split('\r'))
        body += line + "\r\n";
    return body;
}

// The format drops a line with ":::" after its first character and splits one that holds the
// armour's BEGIN line after its start; an only line that is empty reads back as no line.
bool keptWhole(const QByteArray& body)
{
    if (body == "\r\n")
        return false;
    const QList<QByteArray> lines = body.split('\n');
    for (QByteArray line : lines) {
        line.chop(line.endsWith('\r') ? 1 : 0);
        if (line.indexOf(":::", 1) >= 0 || line.indexOf("-----BEGIN PGP MESSAGE-----") > 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    vl::DownloadedMessages store;
    std::vector<QByteArray> bodies;
    std::int64_t number = 1000;
    for (const QByteArray& piece : bytes.split('\x01')) {
        bodies.push_back(piece.isEmpty() ? QByteArray() : asBody(piece));
        store.append(++number, bodies.back());
    }

    QByteArray file = "Download date: 01/02/2026 10:00:00\r\n";
    std::size_t markers = 0;
    for (const QByteArray& line : store.receivedLines()) {
        if (line.contains('\n'))
            __builtin_trap();
        markers += line.startsWith(vl::kReceivedRecordPrefix) ? 1 : 0;
        if (line.startsWith(vl::kReceivedDatePrefix))
            __builtin_trap();
        file += line + "\r\n";
    }
    if (markers != bodies.size())
        __builtin_trap();
    const std::vector<vl::test::ReceivedRecord> back = vl::test::readReceivedRecords(file);
    if (back.size() != bodies.size())
        __builtin_trap();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        if (back[i].number != 1001 + std::int64_t(i))
            __builtin_trap();
        if (keptWhole(bodies[i]) && back[i].body != bodies[i])
            __builtin_trap();

        bool latin1 = false;
        const QString shown = store.messageText(int(i) + 1, &latin1);
        const std::string_view trimmed = vl::trimControls(
            std::string_view(bodies[i].constData(), std::size_t(bodies[i].size())));
        if (vl::textBytes(shown, latin1) != QByteArray(trimmed.data(), qsizetype(trimmed.size())))
            __builtin_trap();
    }
    return 0;
}
