#pragma once

// Looks at the main window at every step of an operation: every pause and every child run. At
// each it checks that the client is busy (and, for the operations that grey them, that every
// action button is grey), then clicks every action button, emits their clicks past the grey look
// and triggers every work-area menu item; none may start anything (no pause, no child, no change
// of the work area) until the operation has ended.

#include "pause.h"
#include "process/process_runner.h"
#include "ui/main_window.h"
#include "ui/window_lifecycle.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <functional>

namespace vl::test {

class BusyProbe
{
public:
    enum class Looks
    {
        Grey,      // the operation greys the buttons for its run
        Unchanged, // it holds the clicks only
    };

    BusyProbe(TForm1& form, Looks looks) : form_(form), looks_(looks)
    {
        previousPause_ = setPauseFunction([this](int ms) {
            step(QStringLiteral("pause %1").arg(ms));
            if (previousPause_)
                previousPause_(0);
        });
        previousRunner_ = setProcessRunner([this](const ProcessRequest& request) {
            step(request.program.section(QLatin1Char('/'), -1));
            return previousRunner_(request);
        });
    }
    ~BusyProbe()
    {
        setPauseFunction(previousPause_);
        setProcessRunner(previousRunner_);
    }
    BusyProbe(const BusyProbe&) = delete;
    BusyProbe& operator=(const BusyProbe&) = delete;

    QStringList steps;
    QStringList faults;

    // One step: also called from a timer while a box of the operation waits.
    void step(const QString& name)
    {
        if (probing_) {
            faults << QStringLiteral("a click started %1").arg(name);
            return;
        }
        steps << name;
        if (!form_.lifecycle().buttons().busy())
            faults << name + QStringLiteral(": not busy");
        for (QPushButton* button : actionButtons())
            if (looks_ == Looks::Grey && (button->isEnabled() || !button->font().italic()))
                faults << name + QStringLiteral(": ") + button->objectName() +
                              QStringLiteral(" usable");
        probing_ = true;
        const QString text = form_.Memo1->toPlainText();
        for (QPushButton* button : actionButtons()) {
            QTest::mouseClick(button, Qt::LeftButton);
            Q_EMIT button->clicked(false);
        }
        for (QAction* item : form_.PopupMenu3->actions())
            if (item->isEnabled() && !item->isCheckable() && !item->menu())
                item->trigger();
        if (form_.Memo1->toPlainText() != text)
            faults << name + QStringLiteral(": the work area changed");
        if (afterStep)
            afterStep(name);
        probing_ = false;
    }

    // Runs at the end of each step, as the user's input that the operation does take.
    std::function<void(const QString& step)> afterStep;

private:
    QList<QPushButton*> actionButtons() const
    {
        QList<QPushButton*> buttons = form_.Panel20->findChildren<QPushButton*>();
        buttons << form_.GetHeadersOnly << form_.GetHeadersButton << form_.DecryptButton
                << form_.MintButton << form_.CloseButton1 << form_.ParamsButton;
        return buttons;
    }

    TForm1& form_;
    Looks looks_;
    bool probing_ = false;
    PauseFunction previousPause_;
    ProcessRunFunction previousRunner_;
};

} // namespace vl::test
