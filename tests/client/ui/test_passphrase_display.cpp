#include "form_fixture.h"
#include "ui/main_window.h"
#include "ui/passphrase_panel.h"
#include "ui/window_lifecycle.h"

#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <vector>

namespace vl {
namespace {

// What the all-messages panel shows during the 2-second notice of a refused answer.
struct Seen
{
    QString entry;
    QString entryStyle;
    QString label;
};

class PassphraseDisplay : public test::FormFixture
{
protected:
    void onPause(int ms) override
    {
        if (ms != 2000 || !form)
            return;
        // A copy of its own: the entry's buffer is overwritten when it is emptied.
        const QString entry = form->MaskEdit2->text();
        seen.push_back({QString(entry.constData(), entry.size()), form->MaskEdit2->styleSheet(),
                        form->EnterPassphraseLabel2->text()});
        busyDuringNotice = form->lifecycle().buttons().busy();
    }
    std::vector<Seen> seen;
    bool busyDuringNotice = false;
};

// A gpg that signs nothing refuses every passphrase.
TEST_F(PassphraseDisplay, ARefusedAnswerStaysInTheRedEntryUntilTheNoticeEnds)
{
    ASSERT_TRUE(QDir(programFolder()).mkdir(QStringLiteral("GnuPG")));
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/bin/false"), programFolder() + QStringLiteral("GnuPG/gpg")));
    open();
    form->DecryptOnly->setChecked(true);
    ASSERT_TRUE(form->PassphrasePanel2->isVisible());
    QTest::keyClicks(form->MaskEdit2, QStringLiteral("wrong"));
    form->PassphraseOK2->click();

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].entry, QStringLiteral("wrong"));
    EXPECT_TRUE(seen[0].entryStyle.contains(QStringLiteral("background-color: #ff0000")))
        << seen[0].entryStyle.toStdString();
    EXPECT_EQ(seen[0].label, QLatin1String(kAllMessagesRefusedText));
    // Then emptied, white again, for another try.
    EXPECT_TRUE(form->MaskEdit2->text().isEmpty());
    EXPECT_TRUE(
        form->MaskEdit2->styleSheet().contains(QStringLiteral("background-color: #ffffff")));
    EXPECT_TRUE(form->PassphrasePanel2->isVisible());
    EXPECT_TRUE(busyDuringNotice) << "a click during the test's notice could start an operation";
}

// While the panel asks, "Params" is not only unusable but looks it; it comes back with its look
// when the panel goes.
TEST_F(PassphraseDisplay, TheParamsButtonLooksDisabledWhileThePanelAsks)
{
    open();
    form->DecryptOnly->setChecked(true);
    ASSERT_TRUE(form->PassphrasePanel2->isVisible());
    EXPECT_FALSE(form->ParamsButton->isEnabled());
    EXPECT_TRUE(form->ParamsButton->font().italic());
    EXPECT_TRUE(form->ParamsButton->styleSheet().contains(QStringLiteral("#808080")))
        << form->ParamsButton->styleSheet().toStdString();

    form->PassphraseCancel2->click();
    EXPECT_TRUE(form->ParamsButton->isEnabled());
    EXPECT_FALSE(form->ParamsButton->font().italic());
    EXPECT_TRUE(form->ParamsButton->styleSheet().contains(QStringLiteral("#000080")))
        << form->ParamsButton->styleSheet().toStdString();
}

// Shown over the open Params panel, the panel is opaque and on top: the Params row under it
// neither shows through nor takes a click.
TEST_F(PassphraseDisplay, ThePanelOverParamsIsOpaqueAndTakesTheClicksThere)
{
    open();
    form->ParamsPanel->show();
    form->ParamsPanel->raise();
    form->DecryptOnly->setChecked(true);
    ASSERT_TRUE(form->PassphrasePanel2->isVisible());
    // Between "Show" and "OK", over the "Max msgs dl" field.
    const QPoint overRow(400, 160);
    ASSERT_TRUE(
        form->MaxMsgDL->geometry().contains(form->ParamsPanel->mapFrom(form.get(), overRow)));
    QWidget* hit = form->childAt(overRow);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == form->PassphrasePanel2 || form->PassphrasePanel2->isAncestorOf(hit))
        << hit->objectName().toStdString();
    const QImage shown = form->grab().toImage();
    const QColor body =
        shown.pixelColor(form->PassphrasePanel2->geometry().topLeft() + QPoint(5, 19));
    EXPECT_EQ(shown.pixelColor(overRow), body);
    EXPECT_NE(body, QColor(Qt::white));
}

// "Session Passphrase" from the menu runs the prompt and gpg's test of the answer; the refusal's
// notice keeps the window live. From the click to its end the client is busy: a click meanwhile
// starts nothing, and a close waits for the end and then runs.
class SessionPassphraseItem : public test::FormFixture
{
protected:
    void onPause(int ms) override
    {
        if (ms != 2000 || !form)
            return;
        busyDuringNotice = form->lifecycle().buttons().busy();
        form->close();
        shownAfterTheClose = form->isVisible();
    }
    bool busyDuringNotice = false;
    bool shownAfterTheClose = false;
};

TEST_F(SessionPassphraseItem, HoldsTheClientBusyAndTheCloseUntilItsEnd)
{
    open();
    box.setNextAnswer(MsgBxAnswerFirst, QStringLiteral("not the passphrase")); // refused
    box.setNextAnswer(MsgBxAnswerSecond, QString());                           // the prompt again
    box.setNextAnswer(MsgBxAnswerFirst, QString()); // the notice of the cancelled prompt
    form->KeepPasswordSession1->trigger();

    EXPECT_TRUE(busyDuringNotice) << "a click during the refusal's notice could start an operation";
    EXPECT_TRUE(shownAfterTheClose) << "the close ran in the middle of the prompt";
    EXPECT_FALSE(form->KeepPasswordSession1->isChecked());
    EXPECT_FALSE(form->lifecycle().buttons().busy());
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible()) << "the held close did not run after the prompt";
}

// The item is also in the work area's menu, which the work area's passage lets open while the
// mint's header box waits: a click then leaves the held passphrase and the tick as they are.
TEST_F(SessionPassphraseItem, DuringAnOperationTheItemChangesNothing)
{
    open();
    form->clientState().SessionPassphrase = QStringLiteral("held passphrase");
    form->KeepPasswordSession1->setChecked(true);
    {
        const ActionButtons::Operation mint(form->lifecycle().buttons());
        form->KeepPasswordSession1->trigger();
    }
    EXPECT_TRUE(form->KeepPasswordSession1->isChecked());
    EXPECT_EQ(form->clientState().SessionPassphrase, QStringLiteral("held passphrase"));
    EXPECT_TRUE(box.answeredBoxes().isEmpty());
}

} // namespace
} // namespace vl
