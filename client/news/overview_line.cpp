/*
 * Cuts a tab-separated overview line into views and reads its numeric fields as integers, without
 * copying any text. Both parsers trim the number and the subject; the shorter one stops after the
 * subject. A field that is missing or unreadable comes out empty and raises nothing, so callers
 * check the optionals.
 */
#include "news/overview_line.h"

#include <array>
#include <charconv>

namespace vl {
namespace {

std::optional<std::int64_t> decimal(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // Up to 18 digits cannot overflow: read straight, as every article number is.
    if (text.size() <= 18 && text.front() != '-') {
        std::int64_t value = 0;
        for (const char c : text) {
            // A character below '0' wraps round to a huge unsigned value, so the one comparison
            // refuses it as well: '/' fails just as 'a' does.
            const unsigned digit = unsigned(c) - unsigned('0');
            if (digit > 9)
                return std::nullopt;
            value = value * 10 + std::int64_t(digit);
        }
        return value;
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // A number too large for 64 bits sets error, and leftover text such as the x in "-12x" leaves
    // stop short of end.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

std::string_view trimControls(std::string_view text)
{
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isControl(text.back()))
        text.remove_suffix(1);
    return text;
}

OverviewLine parseOverviewLine(std::string_view line)
{
    // Only the first eight fields matter, and whether a ninth begins.
    std::array<std::string_view, 8> fields{};
    std::size_t count = 0;
    bool moreFollow = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        const std::size_t stop = tab == std::string_view::npos ? line.size() : tab;
        fields[count++] = line.substr(start, stop - start);
        if (tab == std::string_view::npos)
            break;
        // A tab ended the eighth field, so a ninth begins, even if it is empty; storing that one
        // would overrun the array.
        if (count == fields.size()) {
            moreFollow = true;
            break;
        }
        start = tab + 1;
    }

    OverviewLine result;
    result.number = decimal(trimControls(fields[0]));
    result.subject = trimControls(fields[1]);
    result.date = trimControls(fields[3]);
    if (moreFollow)
        result.lines = decimal(fields[7]);
    return result;
}

OverviewLine parseOverviewNumberAndSubject(std::string_view line)
{
    const std::size_t firstTab = line.find('\t');
    OverviewLine result;
    result.number = decimal(trimControls(line.substr(0, firstTab)));
    if (firstTab == std::string_view::npos)
        return result;
    const std::size_t start = firstTab + 1;
    // Without a second tab the count is npos - start, still far beyond the line, and substr cuts
    // it at the end.
    result.subject = trimControls(line.substr(start, line.find('\t', start) - start));
    return result;
}

bool exceedsLengthLimit(const OverviewLine& line, std::int64_t maxMsgLen)
{
    // An article of exactly maxMsgLen lines is still within the limit.
    return maxMsgLen > 0 && line.lines && *line.lines > maxMsgLen;
}

} // namespace vl
