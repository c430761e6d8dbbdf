#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

namespace vl {

// Colours are given as $00BBGGRR values (lowest byte red), the way the forms were designed:
// 0x800000 is navy. Every conversion goes through here.
constexpr QRgb rgbFromBgr(std::uint32_t bgr)
{
    return qRgb(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

inline QColor colourFromBgr(std::uint32_t bgr)
{
    return QColor(rgbFromBgr(bgr));
}

// Style sheet colour ("#rrggbb") of a $00BBGGRR value.
inline QString cssColour(std::uint32_t bgr)
{
    return colourFromBgr(bgr).name();
}

} // namespace vl
