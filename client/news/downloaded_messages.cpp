#include "news/downloaded_messages.h"

#include "message.h"
#include "news/overview_line.h"
#include "text_decoding.h"

#include <cctype>

namespace vl {
namespace {

constexpr char kArmourBegin[] = "-----BEGIN PGP MESSAGE-----";

// A line the received-messages file leaves out: it holds ":::" (the old closing marker) after
// its first character.
bool leftOut(QByteArrayView line)
{
    return line.indexOf(":::", 1) >= 0;
}

QByteArray escaped(QByteArrayView line)
{
    return needsReceivedEscape(line) ? '>' + line.toByteArray() : line.toByteArray();
}

// The first line follows the number: marked where the number would not end where it does.
bool headNeedsEscape(QByteArrayView head, bool moreLines)
{
    if (head.isEmpty())
        return moreLines;
    return std::isdigit(static_cast<unsigned char>(head[0])) || head[0] == '>';
}

void appendBodyPart(QByteArrayList& out, QByteArrayView part)
{
    if (!leftOut(part))
        out.append(escaped(part));
}

// A body line, split once before a BEGIN line that stands after its first character (a quoted
// "> -----BEGIN PGP MESSAGE-----" becomes two lines).
void appendBodyLine(QByteArrayList& out, QByteArrayView line)
{
    const qsizetype begin = line.indexOf(QByteArrayView(kArmourBegin));
    if (begin > 0) {
        appendBodyPart(out, line.first(begin));
        appendBodyPart(out, line.sliced(begin));
    } else {
        appendBodyPart(out, line);
    }
}

} // namespace

void DownloadedMessages::append(std::int64_t number, const TIdMessage& article)
{
    append(number, QByteArray::fromStdString(article.BodyText()));
}

void DownloadedMessages::append(std::int64_t number, QByteArray body)
{
    records_.push_back({number, std::move(body)});
}

QString DownloadedMessages::messageText(int row, bool* latin1) const
{
    if (latin1)
        *latin1 = false;
    if (row < 1 || std::size_t(row) > records_.size())
        return {};
    const QByteArray& body = records_[std::size_t(row - 1)].body;
    const std::string_view text = trimControls(std::string_view(body.constData(), body.size()));
    return utf8OrLatin1(QByteArray::fromRawData(text.data(), qsizetype(text.size())), latin1);
}

bool needsReceivedEscape(QByteArrayView line)
{
    qsizetype quotes = 0;
    while (quotes < line.size() && line[quotes] == '>')
        ++quotes;
    const QByteArrayView rest = line.sliced(quotes);
    return rest.startsWith(kReceivedRecordPrefix) || rest.startsWith(kReceivedDatePrefix);
}

QByteArrayList DownloadedMessages::receivedLines() const
{
    QByteArrayList out;
    for (const Record& record : records_) {
        const QByteArray marker = kReceivedRecordPrefix + QByteArray::number(record.number);
        QByteArrayView rest(record.body);
        bool firstLine = true;
        while (!rest.isEmpty()) {
            qsizetype end = rest.indexOf("\r\n");
            const QByteArrayView line = end < 0 ? rest : rest.first(end);
            rest = end < 0 ? QByteArrayView() : rest.sliced(end + 2);
            if (!firstLine) {
                appendBodyLine(out, line);
                continue;
            }
            firstLine = false;
            // The first line follows the number unless (or until) the armour begins.
            const qsizetype begin = line.indexOf(QByteArrayView(kArmourBegin));
            const QByteArrayView head = begin < 0 ? line : line.first(begin);
            if (begin == 0 || leftOut(head))
                out.append(marker);
            else if (headNeedsEscape(head, !rest.isEmpty()))
                out.append(marker + '>' + head.toByteArray());
            else
                out.append(marker + head.toByteArray());
            if (begin >= 0)
                appendBodyPart(out, line.sliced(begin));
        }
        if (firstLine)
            out.append(marker);
    }
    return out;
}

} // namespace vl
