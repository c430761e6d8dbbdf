#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QFontMetrics;

namespace vl {

// The arithmetic of the message boxes, free of widgets so that it can be checked against the
// measured size of a text.

// What the message label shows and how.
struct BoxText
{
    QString caption;
    bool oneLine = false; // sized to the text instead of wrapped
    bool centred = false;
    int wrapWidth = 0; // a one-line caption too wide for its box: wrapped at this width
};

// Applies the "C>" and "C*" prefixes (in an entry box only "C*", which centres the wrapped
// text) and the limit on shown characters.
BoxText boxText(const QString& message, bool withEntry);

// A one-line caption whose widest line is wider than widest pixels wraps at widest instead, so
// that a long outside text (a server's reply, a log line) never makes a box wider than the
// window it is centred on; a single word wider than that widens the box to it, as before.
// Shorter captions stay as they are.
void limitLineWidth(const QFontMetrics& metrics, BoxText& text, int widest);

// The widest label of a one-line box centred on an area of this width.
int widestOneLineLabel(int areaWidth);

// The label's text size: one-line captions keep their own lines (wrapped at their wrapWidth when
// they have one), the others wrap at 281 pixels.
QSize measureCaption(const QFontMetrics& metrics, const BoxText& text);

// Places and sizes of a box's parts. The frame lies at 0,0 and the inner panel inside it; every
// other rectangle is relative to the inner panel.
struct BoxLayout
{
    QSize window;
    QSize frame;
    QRect inner;
    QRect label;
    QRect entry;     // kind 21 only
    QRect show;      // the "Show" tick, kind 21 only
    QRect showLabel; // its caption, kind 21 only
    QPoint okPanel;
    QPoint okCancelPanel;
};

inline constexpr int MsgBxWrapWidth = 281;
inline constexpr int MsgBxOkPanelWidth = 71;
inline constexpr int MsgBxOkCancelPanelWidth = 144;
inline constexpr int MsgBxButtonPanelHeight = 25;

// textSize is the measured caption; labelTop is 44 for the modal box and 45 for the other.
BoxLayout layoutBox(const BoxText& text, QSize textSize, bool withEntry, int labelTop);

// Top-left corner that centres a box of the given size on the main window (integer halves).
QPoint centredOn(const QRect& mainWindow, QSize box);

} // namespace vl
