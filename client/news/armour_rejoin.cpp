#include "news/armour_rejoin.h"

#include "news/downloaded_messages.h"

#include <vector>

namespace vl {
namespace {

constexpr qsizetype kFullLineLength = 64;

// "Name: value": a name without blanks, a colon and a blank. Base64 never holds a colon.
bool isArmourHeader(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1String(": "));
    return colon > 0 && !line.first(colon).contains(QLatin1Char(' '));
}

// The lines nothing may be appended onto.
std::vector<bool> armourFrame(const QStringList& lines)
{
    std::vector<bool> frame(std::size_t(lines.size()), false);
    const QLatin1String begin(kPgpMessageBegin);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] != begin)
            continue;
        frame[std::size_t(i)] = true;
        qsizetype j = i + 1;
        for (; j < lines.size() && isArmourHeader(lines[j]); ++j)
            frame[std::size_t(j)] = true;
        if (j < lines.size() && lines[j].isEmpty())
            frame[std::size_t(j)] = true;
        i = j - 1;
    }
    return frame;
}

} // namespace

void rejoinWrappedLines(QStringList& lines)
{
    const std::vector<bool> frame = armourFrame(lines);
    const QLatin1String begin(kPgpMessageBegin);
    const QLatin1String end(kPgpMessageEnd);
    // A join removes line i; the lines above it, and their marks, keep their places.
    for (qsizetype i = lines.size() - 4; i >= 1; --i) {
        const QString& line = lines[i];
        if (line.isEmpty() || line == begin || line == end || line.size() >= kFullLineLength ||
            frame[std::size_t(i - 1)])
            continue;
        lines[i - 1] += line;
        lines.removeAt(i);
    }
}

} // namespace vl
