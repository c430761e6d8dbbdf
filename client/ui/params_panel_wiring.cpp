/*
 * Connects the widgets of the Params panel to the logic in panel_ and carries that logic's results
 * back to the window. Clicks and toggles arrive through Qt connections or the event filter; panel_
 * then acts on the window through the private overrides in the second half, so it never names a
 * widget itself. A few single-field actions bypass panel_ and work on the widgets or the gpg
 * options directly. The action buttons are shared with running operations, so opening the panel
 * and re-enabling its button first ask lifecycle_.buttons().
 */
#include "ui/params_panel_wiring.h"

#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "params/option_toggles.h"
#include "secure_memory.h"
#include "ui/action_buttons.h"
#include "ui/main_window.h"
#include "ui/passphrase_panel.h"
#include "ui/window_lifecycle.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

namespace vl {

// Members are initialised in declaration order, so form_ and lifecycle_ are bound before panel_
// receives this object as its view; panel_ has to stay declared after them.
ParamsPanelWiring::ParamsPanelWiring(TForm1& form, WindowLifecycle& lifecycle)
    : form_(form), lifecycle_(lifecycle),
      panel_(*this, form.clientState().ParamsChanged, form.clientState().MouseOffsetOnce)
{
    // As a child of ParamsPanel the button is deleted with it and follows its visibility and
    // enabled state, so setPanelShown and setFieldsEnabled cover it unnamed.
    form_.XX = new QPushButton(QStringLiteral("Default"), form_.ParamsPanel);
    form_.XX->setObjectName(QStringLiteral("XX"));
    form_.XX->setGeometry(496, 104, 68, 22); // beside the Stunnel file field
    form_.XX->setContextMenuPolicy(Qt::NoContextMenu);

    connect(form_.ParamsButton, &QPushButton::clicked, this, [this] {
        // A click that slipped past the disabled button while an operation runs.
        if (!lifecycle_.buttons().busy())
            panel_.ParamsButtonClick();
    });
    connect(form_.ParamsClose, &QPushButton::clicked, this,
            [this] { panel_.ParamsCloseClick(true); });
    connect(form_.CheckBox1, &QCheckBox::toggled, this,
            [this](bool ticked) { panel_.CheckBox1Click(ticked); });
    form_.LockPanel->installEventFilter(this);
    connect(form_.XX, &QPushButton::clicked, this, &ParamsPanelWiring::DefaultStunnelFileClick);
    connect(form_.DisableMsgCheck, &QCheckBox::toggled, this,
            &ParamsPanelWiring::DisableMsgCheckClick);
    connect(form_.UserDefGpgPaths, &QCheckBox::toggled, this,
            &ParamsPanelWiring::UserDefGpgPathsClick);
    // Uses triggered, which setChecked does not emit, so the handler can correct the tick without
    // calling itself again.
    connect(form_.ThrowKeyID1, &QAction::triggered, this, &ParamsPanelWiring::ThrowKeyID1Click);
    form_.WarnKeyID1->installEventFilter(this);
}

// Returning true consumes the event, so the watched widget does not handle it as well; everything
// else goes on to the base class.
bool ParamsPanelWiring::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_.LockPanel && event->type() == QEvent::MouseButtonRelease) {
        panel_.LockPanelClick();
        return true;
    }
    if (watched == form_.WarnKeyID1 && event->type() == QEvent::MouseButtonDblClick) {
        WarnKeyID1DblClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ParamsPanelWiring::DefaultStunnelFileClick()
{
    form_.StunnelParamFile->setText(QString::fromLatin1(kDefaultStunnelFile));
}

void ParamsPanelWiring::DisableMsgCheckClick()
{
    // Ticked or not, the button is greyed at once; only the next enabling call brings it back,
    // and only while the box is unticked.
    ActionButtons::applyLook(form_.GetHeadersOnly, ButtonLook::Disabled);
}

void ParamsPanelWiring::UserDefGpgPathsClick()
{
    // While the settings are being restored this is no user's change.
    if (form_.clientState().ActivatedOnce)
        lifecycle_.buttons().PermDisableBtns();
}

void ParamsPanelWiring::ThrowKeyID1Click()
{
    // The item is checkable, so Qt has flipped the tick already; the rule starts from before.
    const ThrowKeyIdState state = vl::ThrowKeyID1Click(!form_.ThrowKeyID1->isChecked());
    // Clicking an unticked item makes isChecked() true, so the rule is given false, the tick
    // before the click. Its answer replaces Qt's flip and may therefore undo it.
    form_.ThrowKeyID1->setChecked(state.ticked);
    form_.gpgOptions().ThrowKeyIdsOpt = state.option;
    form_.WarnKeyID1->setVisible(state.warningShown);
}

void ParamsPanelWiring::WarnKeyID1DblClick()
{
    form_.WarnKeyID1->hide();
}

bool ParamsPanelWiring::panelShown() const
{
    // isHidden() looks at the panel's own flag, so an open panel still counts as shown while the
    // main window itself is not visible.
    return !form_.ParamsPanel->isHidden();
}

void ParamsPanelWiring::setPanelShown(bool shown)
{
    form_.ParamsPanel->setVisible(shown);
    form_.ParamControls->setVisible(shown);
    if (shown) {
        // The order matters: ParamControls is raised last and so lies above the panel.
        form_.ParamsPanel->raise();
        form_.ParamControls->raise();
    }
}

void ParamsPanelWiring::setFieldsEnabled(bool enabled)
{
    form_.ParamsPanel->setEnabled(enabled);
}

void ParamsPanelWiring::showLock(bool locked, const QString& caption)
{
    // Without the blocker a changed tick would emit toggled and run panel_.CheckBox1Click from
    // inside the panel's own display update.
    const QSignalBlocker blocker(form_.CheckBox1);
    form_.CheckBox1->setChecked(locked);
    form_.CheckBox1->setText(caption);
    form_.LockPanel->setText(caption);
}

void ParamsPanelWiring::setMainControlsEnabled(bool enabled)
{
    form_.StringGrid1->setEnabled(enabled);
    form_.Memo1->setEnabled(enabled);
    form_.Panel1->setEnabled(enabled);
}

void ParamsPanelWiring::TempDisableBtns(bool keepPanel, bool disable)
{
    lifecycle_.buttons().TempDisableBtns(keepPanel, disable);
}

void ParamsPanelWiring::enableParamsButton()
{
    // Closed by an operation on its way: the button stays grey with the others until its end.
    if (lifecycle_.buttons().holdsLooks())
        return;
    ActionButtons::applyLook(form_.ParamsButton, ButtonLook::Enabled);
}

void ParamsPanelWiring::hideStatusPanel()
{
    form_.ProgressPanel->hide();
}

void ParamsPanelWiring::showLastWatermarkFromField()
{
    form_.LastWMLabel->setText(QStringLiteral("Last WM: ") + form_.HighWtrMark->text());
}

bool ParamsPanelWiring::askRestart(const QString& question)
{
    // Without a message box the question counts as declined, and any result but the first button,
    // "Yes", does too.
    TMsgBxDlg1* box = form_.messageBoxes().MsgBxDlg1;
    if (!box)
        return false;
    box->ButtonParams(QStringLiteral("Yes"), QStringLiteral("No"));
    QString unused;
    box->CentralMessagesRtn(2, question, unused);
    return box->MsgBxResult() == MsgBxAnswerFirst;
}

void ParamsPanelWiring::wipePassphraseFields()
{
    form_.wipePassphraseFields();
}

void ParamsPanelWiring::closeMainWindow()
{
    // close() sends a close event, so the window's own close handling still decides whether and
    // when it ends.
    form_.close();
}

} // namespace vl
