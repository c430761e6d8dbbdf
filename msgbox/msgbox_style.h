#pragma once

#include <QFont>
#include <QString>
#include <cstdint>

class QWidget;

namespace vl {

// The boxes' colours, as $00BBGGRR values.
inline constexpr std::uint32_t MsgBxBackgroundBgr = 0xADDFE7; // red 231, green 223, blue 173
inline constexpr std::uint32_t MsgBxNavyBgr = 0x800000;
inline constexpr std::uint32_t MsgBxButtonTextBgr = 0x400000;
inline constexpr std::uint32_t MsgBxButtonHoverBgr = 0xD0FDFF; // cream
inline constexpr std::uint32_t MsgBxWhiteBgr = 0xFFFFFF;

// The boxes' face, at a size in pixels (Verdana, shown as DejaVu Sans on Linux).
QFont msgBoxFont(int pixelSize, bool bold = false);

// Fills the widget with one colour.
void paintSolid(QWidget* widget, std::uint32_t bgr);

// Sets the colour a label draws its text in.
void setTextColour(QWidget* widget, std::uint32_t bgr);

} // namespace vl
