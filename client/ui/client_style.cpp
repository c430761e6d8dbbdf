/*
 * Changes single answers of the application's Qt style by wrapping a copy of it in a proxy, which
 * replies to one style hint itself and hands the others to that copy. The mask proxy belongs to
 * one line edit, while the pause proxy becomes the style of the whole application and stays for
 * later changes of the number. Reading the pause asks the active style, so no separate record is
 * kept.
 */
#include "ui/client_style.h"

#include <QApplication>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleFactory>

namespace vl {
namespace {

// A fresh instance of the style in use: a proxy owns its base, and the application owns (and
// deletes on replacement) its own style.
QStyle* copyOfApplicationStyle()
{
    return QStyleFactory::create(QApplication::style()->name());
}

class StarMaskStyle final : public QProxyStyle
{
public:
    StarMaskStyle() : QProxyStyle(copyOfApplicationStyle()) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

class HintPauseStyle final : public QProxyStyle
{
public:
    explicit HintPauseStyle(int milliseconds)
        : QProxyStyle(copyOfApplicationStyle()), pauseMs_(milliseconds)
    {
    }

    void setPause(int milliseconds) { pauseMs_ = milliseconds; }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return pauseMs_;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

private:
    int pauseMs_;
};

} // namespace

void setStyleSheetIfChanged(QWidget& widget, const QString& sheet)
{
    if (widget.styleSheet() != sheet)
        widget.setStyleSheet(sheet);
}

void showStarsWhenMasked(QLineEdit& field)
{
    auto* style = new StarMaskStyle;
    // QWidget::setStyle takes no ownership, so the field becomes the parent and deletes the style
    // with itself.
    style->setParent(&field);
    field.setStyle(style);
}

void setHintPause(int milliseconds)
{
    // With the proxy already in place a new number is enough, and the widgets need no re-polish.
    if (auto* current = dynamic_cast<HintPauseStyle*>(QApplication::style())) {
        current->setPause(milliseconds);
        return;
    }
    QApplication::setStyle(new HintPauseStyle(milliseconds));
}

int hintPause()
{
    return QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
}

} // namespace vl
