#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vl {

// One line of the server's article overview (RFC 3977): tab-separated fields in the order
// number, subject, from, date, message-id, references, bytes, lines, then any further fields.
// The fields are split at the tabs themselves, so a "|" inside a subject is just text.
// The views point into the line the parse was given; that line must outlive the result.
struct OverviewLine
{
    std::optional<std::int64_t> number; // field 1; empty when it is not a decimal number
    std::string_view subject;           // field 2, blanks and control characters trimmed
    std::string_view date;              // field 4, trimmed the same way
    // Field 8, readable only when another field follows it: servers that send exactly eight
    // fields may end the line early, so a last field 8 is not trusted.
    std::optional<std::int64_t> lines;
};

OverviewLine parseOverviewLine(std::string_view line);
// Only the number and the subject, all that most lines need: date and lines stay empty.
OverviewLine parseOverviewNumberAndSubject(std::string_view line);

// Removes every character of code 32 or below from both ends.
std::string_view trimControls(std::string_view text);

// Whether an article is over the "Max msgs len" limit; a limit of 0 or below switches it off,
// and a line without a readable lines value is within it.
bool exceedsLengthLimit(const OverviewLine& line, std::int64_t maxMsgLen);

} // namespace vl
