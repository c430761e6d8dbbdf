/*
 * Makes server text fit for an error message, cutting it first so the work stays bounded by
 * maxBytes.
 */
#include "errors.h"

namespace vl {

std::string quotedPiece(std::string_view text, std::size_t maxBytes)
{
    const bool cut = text.size() > maxBytes;
    std::string piece(cut ? text.substr(0, maxBytes) : text);
    for (char& c : piece)
        if (c < 32 || c > 126)
            c = '?';
    if (cut)
        piece += "...";
    return piece;
}

} // namespace vl
