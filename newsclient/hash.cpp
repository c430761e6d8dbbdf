#include "hash.h"

#include <algorithm>
#include <limits>

namespace vl {

void TDCP_hash::HashAddString(std::string_view s)
{
    // The interface counts bytes in 32 bits; feed longer strings in pieces.
    constexpr std::size_t maxPiece = std::numeric_limits<std::uint32_t>::max();
    do {
        const std::size_t piece = std::min(s.size(), maxPiece);
        HashAdd(s.data(), static_cast<std::uint32_t>(piece));
        s.remove_prefix(piece);
    } while (!s.empty());
}

} // namespace vl
