/*
 * Looks up header values and rebuilds the body text from the lines a TIdMessage holds. HeaderValue
 * scans the headers in order and gathers the folded lines behind the first match; neither method
 * changes the message.
 */
#include "message.h"

#include <algorithm>

namespace vl {

namespace {

bool sameWordIgnoringCase(std::string_view a, std::string_view b)
{
    // Folds ASCII letters only, whatever the locale. The sizes are compared first because
    // std::equal would otherwise read past the end of a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
               };
               return lower(x) == lower(y);
           });
}

bool isFoldedLine(const std::string& line)
{
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

} // namespace

std::string TIdMessage::HeaderValue(std::string_view name) const
{
    for (auto it = Headers.begin(); it != Headers.end(); ++it) {
        const std::size_t colon = it->find(':');
        if (colon == std::string::npos ||
            !sameWordIgnoringCase(std::string_view(*it).substr(0, colon), name))
            continue;
        std::string value = it->substr(colon + 1);
        for (auto next = it + 1; next != Headers.end() && isFoldedLine(*next); ++next)
            value += *next;
        // A value of blanks alone gives npos here, which substr would answer with an exception.
        const std::size_t first = value.find_first_not_of(" \t");
        return first == std::string::npos ? std::string() : value.substr(first);
    }
    return {};
}

std::string TIdMessage::BodyText() const
{
    std::string text;
    for (const std::string& line : Body) {
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace vl
