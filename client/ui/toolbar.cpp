/*
 * Builds the row of small buttons in Panel20 from one table and later switches their tooltips on
 * and off. Each row ties a button's design to the TForm1 member that holds its pointer, so the
 * same table first stores the new buttons and afterwards finds them again. createToolbarButtons
 * has to run before setToolbarHints, which uses those members untested.
 */
#include "ui/toolbar.h"

#include "colour.h"
#include "ui/design_colours.h"
#include "ui/main_window.h"

#include <QPushButton>

namespace vl {
namespace {

struct ToolbarButton
{
    // A pointer to member, since the table is static and knows no form; the button is reached as
    // form.*member.
    QPushButton* TForm1::*member;
    const char* name;
    int left;
    int width;
    QString caption;
    QString hint;
};

constexpr int kTop = 1;
constexpr int kHeight = 17;
constexpr int kCaptionPixels = 11;
constexpr int kSymbolPixels = 14; // the font draws these arrows smaller than its letters

// Each left edge is the previous left plus width plus a gap of one pixel: Clear covers 4 + 39 =
// 43, so Clear^ starts at 44. Widening a button means moving all those to its right.
const QList<ToolbarButton>& toolbarButtons()
{
    // The quote button's caption was drawn in a symbol font; these are the same two arrows as
    // Unicode characters (right-pointing, then down-pointing), a pair of one series so that
    // both read at the button's size.
    static const QList<ToolbarButton> buttons{
        {&TForm1::Clear1, "Clear1", 4, 39, QStringLiteral("Clear"),
         QStringLiteral("Clear work area")},
        {&TForm1::Clear2, "Clear2", 44, 47, QStringLiteral("Clear^"), QStringLiteral("Clear grid")},
        {&TForm1::Copy1, "Copy1", 92, 39, QStringLiteral("Copy"), QStringLiteral("Copy work area")},
        {&TForm1::Quotes3, "Quotes3", 132, 28, QStringLiteral("\U0001F872\U0001F873"),
         QStringLiteral("Add quote prefix")},
        {&TForm1::RecvMsg1, "RecvMsg1", 161, 50, QStringLiteral("RcvMsg"),
         QStringLiteral("Display received messages")},
        {&TForm1::SentMsg1, "SentMsg1", 212, 49, QStringLiteral("SntMsg"),
         QStringLiteral("Display sent messages")},
        {&TForm1::Log1, "Log1", 262, 30, QStringLiteral("Log"), QStringLiteral("Display log")},
        {&TForm1::Sign1, "Sign1", 293, 34, QStringLiteral("Sign"),
         QStringLiteral("Clear sign message")},
        {&TForm1::Verify1, "Verify1", 328, 42, QStringLiteral("Verify"),
         QStringLiteral("Verify signed message")},
        {&TForm1::Symmetric1, "Symmetric1", 371, 35, QStringLiteral("Sym"),
         QStringLiteral("Symmetric encrypt")},
    };
    return buttons;
}

} // namespace

void createToolbarButtons(TForm1& form)
{
    for (const ToolbarButton& design : toolbarButtons()) {
        auto* button = new QPushButton(design.caption, form.Panel20);
        button->setObjectName(QLatin1String(design.name));
        button->setGeometry(design.left, kTop, design.width, kHeight);
        QFont font(QLatin1String(design.member == &TForm1::Quotes3 ? "Symbola" : "Verdana"));
        font.setPixelSize(design.member == &TForm1::Quotes3 ? kSymbolPixels : kCaptionPixels);
        button->setFont(font);
        button->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(design::Navy)));
        button->setFocusPolicy(Qt::NoFocus);
        // Panel20 owns the button as its Qt parent; the form only keeps the pointer.
        form.*design.member = button;
    }
}

void setToolbarHints(TForm1& form, bool shown)
{
    // Qt shows no tooltip for an empty text, so an empty string removes the hint.
    for (const ToolbarButton& design : toolbarButtons())
        (form.*design.member)->setToolTip(shown ? design.hint : QString());
}

} // namespace vl
