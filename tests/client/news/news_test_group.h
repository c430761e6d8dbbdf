#pragma once

// What the check and download tests share: the group and the secret subject they look for,
// the date of every overview line, subjects made for that secret, and the group step of the
// news-server views.

#include "nntp.h"
#include "nntp_test_server.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <string>

namespace vl::test {

inline constexpr char kGroup[] = "alt.anonymous.messages";
inline constexpr char kSecret[] = "my secret subject";
inline const std::string kDate = "Mon, 21 Dec 2026 10:00:00 +0000";

// An hSub that matches kSecret; each seed makes another.
inline std::string hSub(std::uint8_t seed)
{
    return hSubFor({seed, 1, 2, 3, 4, 5, 6, 7}, kSecret);
}

// Selects kGroup; false with the client's words in error when that fails.
inline bool selectGroup(TIdNNTP& nntp, QString& error)
{
    try {
        nntp.NntpSelectGroup(kGroup);
        return true;
    } catch (const std::exception& e) {
        error = QString::fromLatin1(e.what());
        return false;
    }
}

} // namespace vl::test
