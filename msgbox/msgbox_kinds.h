#pragma once

#include <QStringView>

namespace vl {

// Kinds of box a caller asks for.
inline constexpr int MsgBxNotice = 1;   // one button
inline constexpr int MsgBxQuestion = 2; // two buttons
inline constexpr int MsgBxEntry = 21;   // a text or passphrase entry and two buttons (modal only)

// What a box answers.
inline constexpr int MsgBxAnswerNone = 0;
inline constexpr int MsgBxAnswerFirst = 1;  // first button, or Enter in the entry
inline constexpr int MsgBxAnswerSecond = 2; // second button, or closed without a button

// Message prefixes that ask for a one-line box sized to its text.
inline constexpr QStringView MsgBxFitPrefix = u"C>";    // left-aligned
inline constexpr QStringView MsgBxCentrePrefix = u"C*"; // centred

// At most this many characters of a message are shown.
inline constexpr int MsgBxMaxShown = 255;

} // namespace vl
