#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl {

// One article as the server sent it: its header lines and its body lines, bytes as they came
// (one byte per character, no character-set conversion, line ends removed).
class TIdMessage
{
public:
    std::vector<std::string> Headers;
    std::vector<std::string> Body;

    void Clear()
    {
        Headers.clear();
        Body.clear();
    }

    // The value of the first header of that name (case ignored), folded lines joined; empty when
    // there is none.
    std::string HeaderValue(std::string_view name) const;

    // The body as text: each line followed by CR LF.
    std::string BodyText() const;
};

} // namespace vl
