#include "msgbox_layout.h"

#include "msgbox_kinds.h"

#include <QFontMetrics>
#include <algorithm>

namespace vl {
namespace {

// The first characters of a text, never splitting a surrogate pair, with every line break
// (CR LF, CR or LF) as the LF that the label breaks at.
QString shownPart(QStringView text)
{
    qsizetype length = std::min<qsizetype>(text.size(), MsgBxMaxShown);
    if (length < text.size() && length > 0 && text[length - 1].isHighSurrogate())
        --length;
    QString shown = text.left(length).toString();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

constexpr int frameWrapped = 310;
constexpr int innerWrapped = 303;
constexpr int windowWrapped = 309;
constexpr int oneLineWindowExtra = 24; // window width less label width
constexpr int areaMargin = 40;         // left free of the centring area, both sides together

// Measured as the message label measures itself: left-aligned (centring moves lines, it does not
// change their size) and with tabs moved to the next tab stop.
constexpr int measureAlign = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
constexpr int far = 1 << 20;

QRect wrappedBounds(const QFontMetrics& metrics, const QString& caption, int width)
{
    return metrics.boundingRect(QRect(0, 0, width, far), measureAlign | Qt::TextWordWrap, caption);
}

} // namespace

BoxText boxText(const QString& message, bool withEntry)
{
    BoxText text;
    const bool centrePrefix = message.startsWith(MsgBxCentrePrefix);
    // Here "C>" is not taken as a prefix and stays in the caption, and oneLine stays false, so the
    // text wraps above the entry.
    if (withEntry) {
        text.centred = centrePrefix;
        text.caption = shownPart(QStringView(message).mid(centrePrefix ? 2 : 0));
        return text;
    }
    if (centrePrefix || message.startsWith(MsgBxFitPrefix)) {
        text.oneLine = true;
        text.centred = centrePrefix;
        text.caption = shownPart(QStringView(message).mid(2));
        return text;
    }
    text.caption = shownPart(message);
    return text;
}

void limitLineWidth(const QFontMetrics& metrics, BoxText& text, int widest)
{
    text.wrapWidth = 0;
    if (!text.oneLine)
        return;
    widest = std::max(widest, MsgBxWrapWidth);
    if (metrics.boundingRect(QRect(0, 0, far, far), measureAlign, text.caption).width() <= widest)
        return;
    // A word wider than the limit cannot be broken: the box then takes that word's width.
    text.wrapWidth = std::max(widest, wrappedBounds(metrics, text.caption, widest).width());
}

int widestOneLineLabel(int areaWidth)
{
    return std::max(MsgBxWrapWidth, areaWidth - oneLineWindowExtra - areaMargin);
}

QSize measureCaption(const QFontMetrics& metrics, const BoxText& text)
{
    const QRect bounds = !text.oneLine        ? wrappedBounds(metrics, text.caption, MsgBxWrapWidth)
                         : text.wrapWidth > 0 ? wrappedBounds(metrics, text.caption, text.wrapWidth)
                                              : metrics.boundingRect(QRect(0, 0, far, far),
                                                                     measureAlign, text.caption);
    // An empty label still takes one line.
    return {bounds.width(), std::max(bounds.height(), metrics.height())};
}

BoxLayout layoutBox(const BoxText& text, QSize textSize, bool withEntry, int labelTop)
{
    BoxLayout box;
    const int h = textSize.height();
    int labelWidth = MsgBxWrapWidth;
    int frameWidth = frameWrapped;
    int innerWidth = innerWrapped;
    int windowWidth = windowWrapped;
    if (text.oneLine && !withEntry) {
        // The label never gets narrower than its minimum of 281 pixels.
        labelWidth =
            text.wrapWidth > 0 ? text.wrapWidth : std::max(MsgBxWrapWidth, textSize.width());
        frameWidth = labelWidth + 25;
        innerWidth = labelWidth + 18;
        windowWidth = labelWidth + oneLineWindowExtra;
    }
    const int innerHeight = h + (withEntry ? 109 : 80);
    const int buttonTop = innerHeight - 27;
    const int frameHeight = innerHeight + 7;

    box.window = {windowWidth, frameHeight - 1};
    box.frame = {frameWidth, frameHeight};
    box.inner = {4, 4, innerWidth, innerHeight};
    box.label = {9, labelTop, labelWidth, h};
    if (withEntry) {
        box.entry = {11, labelTop + h + 7, MsgBxWrapWidth, 22};
        box.show = {10, buttonTop + 2, 20, 19};
        box.showLabel = {26, buttonTop + 2, 33, 19};
    }
    box.okPanel = {innerWidth / 2 - MsgBxOkPanelWidth / 2, buttonTop};
    box.okCancelPanel = {innerWidth / 2 - MsgBxOkCancelPanelWidth / 2, buttonTop};
    return box;
}

QPoint centredOn(const QRect& mainWindow, QSize box)
{
    return {mainWindow.left() + mainWindow.width() / 2 - box.width() / 2,
            mainWindow.top() + mainWindow.height() / 2 - box.height() / 2};
}

} // namespace vl
