#include "ui/passphrase_panel.h"

#include "colour.h"
#include "gpg/gpg_locator.h"
#include "pause.h"
#include "secure_memory.h"
#include "startup/program_folder.h"
#include "termination.h"
#include "ui/action_buttons.h"
#include "ui/client_style.h"
#include "ui/design_colours.h"
#include "ui/gpg_startup.h"
#include "ui/main_window.h"
#include "ui/window_lifecycle.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vl {
namespace {

constexpr int kNoticeMs = 2000;

// Font sizes in points for the entry: masked text is drawn larger than readable text.
constexpr int kMaskedPoints = 14;
constexpr int kShownPoints = 8;

QString entryStyle(std::uint32_t background, std::uint32_t text, int points)
{
    // The two-string arg() fills %1 and %2 in one pass, then the number fills %3; 14 gives
    // "font-size: 14pt".
    return QStringLiteral("QLineEdit { background-color: %1; color: %2; font-size: %3pt; }")
        .arg(cssColour(background), cssColour(text))
        .arg(points);
}

} // namespace

PassphraseControls::PassphraseControls(TForm1& form, const WindowCalls& calls)
    : form_(form), calls_(calls)
{
    connect(form_.DecryptOnly, &QCheckBox::toggled, this, [this] { DecryptOnlyClick(); });
    connect(form_.KeepPasswordSession1, &QAction::triggered, this, [this](bool checked) {
        // The item's tick follows the passphrase, not the click.
        form_.KeepPasswordSession1->setChecked(!checked);
        // Reached from the work area's menu while an operation waits on the work area: it would
        // drop or ask for the passphrase the operation is about to use.
        if (form_.lifecycle().buttons().busy())
            return;
        KeepPasswordSession1Click();
    });
    connect(form_.PassphraseOK2, &QPushButton::clicked, this, [this] { PassphraseOK2Click(); });
    // Enter in the entry answers as "OK"; a line edit adds no line break.
    connect(form_.MaskEdit2, &QLineEdit::returnPressed, this, [this] { PassphraseOK2Click(); });
    connect(form_.PassphraseCancel2, &QPushButton::clicked, this,
            [this] { PassphraseCancel2Click(); });
    connect(form_.ShowPassphrase2, &QCheckBox::toggled, this, [this] { ShowPassphrase2Click(); });
    showStarsWhenMasked(*form_.MaskEdit2);
    ShowPassphrase2Click();
}

PassphraseTest PassphraseControls::testPassphrase(const QString& passphrase)
{
    // Settings and user are built from the current options at each test, so a change of key or
    // paths counts from the next attempt.
    const GpgOptions& gpg = form_.gpgOptions();
    return TestSavePrimPW(clientGpgSettings(gpg), localUserArgument(gpg), passphrase,
                          programFolder());
}

void PassphraseControls::setDecryptOnClickEnabled(bool enabled)
{
    // Unticking comes first so that the disabled item is not left ticked.
    if (!enabled)
        form_.DecryptyOnClick1->setChecked(false);
    form_.DecryptyOnClick1->setEnabled(enabled);
}

void PassphraseControls::showInvalidPassphrase()
{
    form_.InvalidPph->show();
    form_.InvalidPph->raise();
    // repaint() draws at once instead of waiting for the event loop, so the notice is on screen
    // before the pause begins.
    form_.InvalidPph->repaint();
    pause(kNoticeMs);
    form_.InvalidPph->hide();
}

bool PassphraseControls::AskSessionPassphrase()
{
    // The prompt, gpg's test and the refusal's notice keep the window live: from the menu item's
    // click to the end a click meanwhile starts nothing, and a close request waits.
    const ActionButtons::BusyGuard busy(form_.lifecycle().buttons());
    // Like every box of the window, the prompt's boxes wait for nobody once the program is asked
    // to end; a prompt closed by that request is no answer.
    SessionPromptCalls calls;
    calls.ask = [this](const QString& prompt, QString& entered) {
        return !terminationRequested() && calls_.askPassphrase(prompt, entered) &&
               !terminationRequested();
    };
    calls.test = [this](const QString& passphrase) { return testPassphrase(passphrase); };
    calls.notice = [this](const QString& text) {
        if (!terminationRequested())
            calls_.notice(text);
    };
    calls.errorBox = [this](const QString& text) {
        if (!terminationRequested())
            calls_.errorBox(text);
    };
    calls.showInvalidPassphrase = [this] { showInvalidPassphrase(); };
    calls.tempDisableBtns = calls_.tempDisableBtns;
    calls.setSessionPassphraseTicked = [this](bool ticked) {
        form_.KeepPasswordSession1->setChecked(ticked);
    };
    calls.setDecryptOnClickEnabled = [this](bool enabled) { setDecryptOnClickEnabled(enabled); };
    calls.removeOperationFiles = [] { removeOperationFiles(programFolder()); };
    return vl::AskSessionPassphrase(form_.clientState(), form_.UsersPublicKeys->text(), calls);
}

void PassphraseControls::KeepPasswordSession1Click()
{
    SessionMenuCalls calls;
    calls.isTicked = [this] { return form_.KeepPasswordSession1->isChecked(); };
    calls.setTicked = [this](bool ticked) { form_.KeepPasswordSession1->setChecked(ticked); };
    calls.setDecryptOnClickEnabled = [this](bool enabled) { setDecryptOnClickEnabled(enabled); };
    calls.ask = [this] { AskSessionPassphrase(); };
    vl::KeepPasswordSession1Click(form_.clientState(), calls);
}

void PassphraseControls::emptyMaskEdit2()
{
    // The characters are taken out and overwritten; QLineEdit::clear() alone would not overwrite
    // them.
    QString text = takeEntryText(form_.MaskEdit2);
    wipe(text);
}

void PassphraseControls::DecryptOnlyClick()
{
    form_.ShowPassphrase2->setChecked(false);
    ClientState& state = form_.clientState();
    if (form_.DecryptOnly->isChecked()) {
        form_.StaticSubjectEB->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; }")
                                                 .arg(cssColour(design::UnusedField)));
        form_.DisableMsgCheck->setChecked(true);
        form_.DisableMsgCheck->setEnabled(false);
        form_.DisableMsgCheck->setStyleSheet(QStringLiteral("QCheckBox { color: %1; font-style: "
                                                            "italic; }")
                                                 .arg(cssColour(design::Grey)));
        form_.Panel2->show();
        form_.Panel2->raise();
        if (!state.SessionPassphrase.isEmpty()) {
            wipe(state.DecryptPassphrase);
            state.DecryptPassphrase = state.SessionPassphrase;
            return;
        }
        form_.PassphrasePanel2->show();
        form_.PassphrasePanel2->raise();
        emptyMaskEdit2();
        form_.MaskEdit2->setFocus();
        ActionButtons::applyLook(form_.ParamsButton, ButtonLook::Disabled);
        return;
    }
    form_.StaticSubjectEB->setStyleSheet(QString());
    form_.DisableMsgCheck->setEnabled(true);
    form_.DisableMsgCheck->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; font-style: normal; }")
            .arg(cssColour(design::Navy)));
    form_.Panel2->hide();
    form_.PassphrasePanel2->hide();
    emptyMaskEdit2();
    // Unticked by the download's end: the button comes back with the others at the end.
    if (!form_.lifecycle().buttons().holdsLooks())
        ActionButtons::applyLook(form_.ParamsButton, ButtonLook::Enabled);
}

void PassphraseControls::showAllMessagesRefusal()
{
    form_.EnterPassphraseLabel2->setText(QLatin1String(kAllMessagesRefusedText));
    // The refusal keeps the font size of the current "Show" state, so only the colours change.
    form_.MaskEdit2->setStyleSheet(
        entryStyle(design::Red, design::Yellow,
                   form_.ShowPassphrase2->isChecked() ? kShownPoints : kMaskedPoints));
    // Both widgets are drawn now, because the pause follows directly and the text is changed back
    // after it.
    form_.MaskEdit2->repaint();
    form_.EnterPassphraseLabel2->repaint();
    pause(kNoticeMs);
    ShowPassphrase2Click(); // white with navy text again, in the size "Show" asks for
    form_.MaskEdit2->repaint();
    form_.EnterPassphraseLabel2->setText(QLatin1String(kAllMessagesPromptText));
    emptyMaskEdit2();
}

void PassphraseControls::PassphraseOK2Click()
{
    // The test's gpg run and the refusal's pause hold every other click and the close request.
    const ActionButtons::BusyGuard busy(form_.lifecycle().buttons());
    // A copy of its own: the entry keeps its characters through the red display of a refusal,
    // and is emptied (overwritten) once the answer has been judged.
    const QString shown = form_.MaskEdit2->text();
    QString entered(shown.constData(), shown.size());
    AllMessagesCalls calls;
    calls.test = [this](const QString& passphrase) { return testPassphrase(passphrase); };
    calls.untickDecryptOnly = [this] { form_.DecryptOnly->setChecked(false); };
    calls.hidePanel = [this] { form_.PassphrasePanel2->hide(); };
    calls.showRefusal = [this] { showAllMessagesRefusal(); };
    calls.notice = calls_.notice;
    calls.errorBox = calls_.errorBox;
    vl::PassphraseOK2Click(form_.clientState(), entered, calls);
    wipe(entered);
    emptyMaskEdit2();
}

void PassphraseControls::PassphraseCancel2Click()
{
    form_.PassphrasePanel2->hide();
    // If the box was ticked, this runs DecryptOnlyClick(), which restores the fields and the
    // Params button. The steps around it still count when it was already unticked, since no signal
    // is sent then.
    form_.DecryptOnly->setChecked(false);
    wipe(form_.clientState().DecryptPassphrase);
    emptyMaskEdit2();
}

void PassphraseControls::ShowPassphrase2Click()
{
    const bool shown = form_.ShowPassphrase2->isChecked();
    form_.MaskEdit2->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    form_.MaskEdit2->setStyleSheet(
        entryStyle(design::White, design::Navy, shown ? kShownPoints : kMaskedPoints));
}

} // namespace vl
