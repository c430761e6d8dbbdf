#include "ui/main_window.h"

#include "colour.h"
#include "keyboard_state.h"
#include "secure_memory.h"
#include "silent_abort.h"
#include "startup/data_files.h"
#include "startup/param_file.h"
#include "startup/program_folder.h"
#include "startup/startup_steps.h"
#include "ui/check_messages_wiring.h"
#include "ui/client_style.h"
#include "ui/design_colours.h"
#include "ui/download_wiring.h"
#include "ui/gpg_operations_wiring.h"
#include "ui/gpg_startup.h"
#include "ui/message_grid.h"
#include "ui/mint_wiring.h"
#include "ui/nym_wizard_wiring.h"
#include "ui/params_panel_wiring.h"
#include "ui/passphrase_panel.h"
#include "ui/recipient_menus.h"
#include "ui/toolbar.h"
#include "ui/window_lifecycle.h"
#include "ui/work_area_wiring.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <limits>

namespace vl {
namespace {

// Sizes are in pixels, not points, because the widgets stand at fixed pixel places: a point size
// would grow with the screen's resolution and could overrun them.
QFont pixelFont(const QString& family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Gives the widget back with its own type, so that making, naming and assigning fit in one
// expression. The name is also what style sheet selectors such as QFrame#PassphrasePanel2 match.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QPushButton* actionButton(QWidget* parent, const char* name, const QString& caption, QRect place,
                          std::uint32_t colour = design::Navy)
{
    auto* button = named(new QPushButton(caption, parent), name);
    button->setGeometry(place);
    button->setFont(pixelFont(QStringLiteral("Verdana"), 13, true));
    button->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(colour)));
    // Reachable with the Tab key, but a click does not take the focus away from where the user was
    // working.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QLabel* caption(QWidget* parent, const QString& text, QRect place)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    return label;
}

QSpinBox* integerField(QWidget* parent, const char* name, QRect place)
{
    auto* field = named(new QSpinBox(parent), name);
    // A spin box starts with the range 0 to 99 and clamps what setValue gives it, so a restored
    // port of 119 would turn into 99. The range therefore has to be set before applyPersisted
    // runs.
    field->setRange(std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max());
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    field->setGeometry(place);
    return field;
}

QLineEdit* textField(QWidget* parent, const char* name, QRect place)
{
    auto* field = named(new QLineEdit(parent), name);
    field->setGeometry(place);
    return field;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, QRect place)
{
    auto* box = named(new QCheckBox(text, parent), name);
    box->setGeometry(place);
    return box;
}

// A hidden field serves as a text variable: text and setText work the same while it is not shown.
QLineEdit* hiddenText(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* field = named(new QLineEdit(text, parent), name);
    field->hide();
    return field;
}

} // namespace

// The path of the settings file is built from programFolder() in the initialiser list, so the
// program folder must be set before a form is created, as main does.
TForm1::TForm1(CredentialStore* store, QWidget* parent)
    : QWidget(parent), storage_(programFolder() + QStringLiteral("vesperline.ini"), store)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vesperline"));
    setFixedSize(kWidth, kHeight);
    createComponents();
    // A termination request abandons a wait for the news server (a stalled or trickling one).
    IdNNTP1.SetAbortCheck(terminationRequested);
    // Needs all widgets in place, and runs before any helper exists, so nothing it calls may use
    // lifecycle_ or windowCalls_.
    FormCreate();
    // Starts with the default calls; encryptToClick and tempDisableBtns are replaced further down,
    // once the objects they lead to have been created.
    windowCalls_ = std::make_unique<WindowCalls>(modalBoxCalls(*this));
    recipientMenus_ = std::make_unique<RecipientMenus>(*this, *windowCalls_);
    passphraseControls_ = std::make_unique<PassphraseControls>(*this, *windowCalls_);
    // Comes before the panel, check, GnuPG, grid, download and mint objects because each of them
    // is given the lifecycle object or its buttons.
    lifecycle_ = std::make_unique<WindowLifecycle>(*this);
    paramsPanel_ = std::make_unique<ParamsPanelWiring>(*this, *lifecycle_);
    checkMessages_ = std::make_unique<CheckMessagesWiring>(*this, *lifecycle_, *paramsPanel_);
    gpgOperations_ = std::make_unique<GpgOperationsWiring>(*this, *lifecycle_, *paramsPanel_);
    windowCalls_->encryptToClick = [this] { gpgOperations_->EncryptToClick(); };
    workArea_ = std::make_unique<WorkAreaWiring>(*this, lifecycle_->buttons());
    {
        WorkAreaHooks hooks;
        // The hooks capture the form and look up gpgOperations_ when they are called, not when
        // they are set.
        hooks.ClearsignMessageClick = [this] { gpgOperations_->ClearsignMessageClick(); };
        hooks.VerifySignature1Click = [this] { gpgOperations_->VerifySignature1Click(); };
        hooks.SymmetricEncryptClick = [this] { gpgOperations_->SymmetricEncryptClick(); };
        hooks.ReturnOrigionalMsg1Click = [this] { gpgOperations_->ReturnOrigionalMsg1Click(); };
        workArea_->setHooks(std::move(hooks));
    }
    messageGrid_ = std::make_unique<MessageGrid>(*this, *paramsPanel_, lifecycle_->buttons());
    download_ = std::make_unique<DownloadWiring>(*this, *lifecycle_, *paramsPanel_, *messageGrid_);
    // Set on the hooks already installed, since the message grid is created only after the work
    // area.
    workArea_->hooks().ClearGrid2Click = [this] { messageGrid_->ClearGrid2Click(); };
    // The grid needs the decryption and the GnuPG operations need the grid's timer, so neither can
    // be given the other at creation. These two callbacks close the circle once both exist.
    messageGrid_->setDecryptMessage([this] { gpgOperations_->DecryptButtonClick(); });
    gpgOperations_->setGridTimerArm([this] { messageGrid_->armTimer1(); });
    mint_ = std::make_unique<MintWiring>(*this, *lifecycle_, *paramsPanel_);
    mint_->setClearSign([this] { gpgOperations_->ClearsignMessageClick(); });
    lifecycle_->setParamsPanelCloser([this] { paramsPanel_->closeSilently(); });
    windowCalls_->tempDisableBtns = [this](bool keepPanel, bool disable) {
        lifecycle_->buttons().TempDisableBtns(keepPanel, disable);
    };
    // The steps are only handed over here. They can show boxes, and the form has none until main
    // calls setMessageBoxes after this constructor; a notice given now would be lost. The key
    // listing stands first because the menus after it work with the keys.
    lifecycle_->setStartupSteps({[this] { return AcquireGpgKeys(*this, *windowCalls_); },
                                 [this] { recipientMenus_->BuildMagMenu(); },
                                 [this] { return recipientMenus_->BuildAddrMenu(); },
                                 [this] {
                                     // Abandoned for the end: so is the rest of the start-up.
                                     if (!passphraseControls_->AskSessionPassphrase())
                                         throw SilentAbort();
                                 },
                                 [this] { runNymSetupWizard(*this, nymWizardSettings(params_)); }});
}

TForm1::~TForm1()
{
    // The widgets' own buffers cannot be reached; empty the secret fields before they go.
    wipePassphraseFields();
    RetrieveUserPass->clear();
    StaticSubjectEB->clear();
}

void TForm1::wipePassphraseFields()
{
    for (QLineEdit* field : {MaskEdit1, MaskEdit2}) {
        // The text goes through a local string because wipe needs one it can overwrite.
        QString text = takeEntryText(field);
        wipe(text);
    }
}

// The order of creation matters in two ways. Later children of the same parent lie over earlier
// ones, which puts the params and passphrase panels above the grid and the work area. And some
// parts use earlier ones: setWorkBackground needs StringGrid1 and Memo1, createRecipientMenus
// needs Sign3 from createOptionItems, and createPassphrasePanel needs ParamsPanel and
// DisableMsgCheck.
void TForm1::createComponents()
{
    StringGrid1 = named(new QTableWidget(2, 3, this), "StringGrid1");
    StringGrid1->setGeometry(0, 0, kWidth, 200);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(17);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid1->setFocusPolicy(Qt::ClickFocus);
    StringGrid1->setFont(pixelFont(QStringLiteral("Courier New"), 12));
    StringGrid1->horizontalHeader()->setFont(pixelFont(QStringLiteral("Verdana"), 11));
    StringGrid1->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; color: %2; }")
            .arg(cssColour(design::GridTitle), cssColour(design::Navy)));

    Panel20 = named(new QWidget(this), "Panel20");
    Panel20->setGeometry(0, 200, kWidth, 19);
    OTP1 = named(new QPushButton(QStringLiteral("OTP"), Panel20), "OTP1");
    OTP1->setGeometry(407, 1, 36, 17);
    OTP1->setFont(pixelFont(QStringLiteral("Verdana"), 11));
    OTP1->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(design::Navy)));
    // Stays hidden unless FormCreate finds an ExternalExePath among the parameters.
    OTP1->hide();
    createToolbarButtons(*this);

    Memo1 = named(new QPlainTextEdit(this), "Memo1");
    Memo1->setGeometry(0, 219, kWidth, 255);
    Memo1->setFont(pixelFont(QStringLiteral("Courier New"), 13));
    setWorkBackground(design::WorkBackground);

    Panel1 = named(new QWidget(this), "Panel1");
    // The window is stacked by plain numbers: the grid takes 0 to 200, the strip 200 to 219, the
    // work area 219 to 474 and this panel 476 to 516. Changing one height means moving everything
    // below it by hand.
    Panel1->setGeometry(0, 476, 800, 40);
    // The buttons start 154 pixels apart (94, 248, 402, 556, 710), each 150 wide with a gap of 4;
    // the narrower last one ends at 798, just inside the panel's 800.
    GetHeadersOnly = actionButton(Panel1, "GetHeadersOnly", QStringLiteral("Check for Messages"),
                                  QRect(94, 6, 150, 28));
    GetHeadersButton = actionButton(Panel1, "GetHeadersButton", QStringLiteral("Download Messages"),
                                    QRect(248, 6, 150, 28));
    DecryptButton = actionButton(Panel1, "DecryptButton", QStringLiteral("Decrypt Message"),
                                 QRect(402, 6, 150, 28));
    MintButton = actionButton(Panel1, "MintButton", QStringLiteral("Mint/Send Message"),
                              QRect(556, 6, 150, 28), design::MintRed);
    CloseButton1 =
        actionButton(Panel1, "CloseButton1", QStringLiteral("Close"), QRect(710, 6, 88, 28));
    // A child of the window, not of Panel1, which ends at 800. Its top at 482 is the panel's 476
    // plus the 6 of the other buttons, so the row looks like one.
    ParamsButton =
        actionButton(this, "ParamsButton", QStringLiteral("Params"), QRect(805, 482, 80, 28));

    createParamsPanel();

    ProgressPanel = named(new QLabel(this), "ProgressPanel");
    // Only the size is set here; FormCreate computes the place from it.
    ProgressPanel->resize(213, 40);
    ProgressPanel->setAlignment(Qt::AlignCenter);
    ProgressPanel->setFont(pixelFont(QStringLiteral("Verdana"), 13, true));
    ProgressPanel->setAutoFillBackground(true);
    // The selector names the panel, so the rule does not match ProgressLabel1, which is a QLabel
    // inside it.
    ProgressPanel->setStyleSheet(QStringLiteral("QLabel#ProgressPanel { background-color: %1; "
                                                "color: %2; }")
                                     .arg(cssColour(design::Red), cssColour(design::Yellow)));
    ProgressPanel->hide();
    ProgressBar = named(new QProgressBar(ProgressPanel), "ProgressBar");
    ProgressBar->setGeometry(6, 6, 200, 28);
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressLabel1 = named(new QLabel(ProgressPanel), "ProgressLabel1");
    // The same rectangle as the bar: the label lies over it and stays hidden until text is to be
    // shown in its place.
    ProgressLabel1->setGeometry(6, 6, 200, 28);
    ProgressLabel1->setAlignment(Qt::AlignCenter);
    ProgressLabel1->hide();

    InvalidPph = named(new QLabel(QStringLiteral("Invalid Passphrase"), this), "InvalidPph");
    InvalidPph->resize(196, 40);
    InvalidPph->setAlignment(Qt::AlignCenter);
    InvalidPph->setFont(pixelFont(QStringLiteral("Verdana"), 13, true));
    InvalidPph->setStyleSheet(QStringLiteral("background-color: %1; color: %2;")
                                  .arg(cssColour(design::Red), cssColour(design::Yellow)));
    InvalidPph->hide();

    createHiddenFields();
    createOptionItems();
    createRecipientMenus();
    createPassphrasePanel();
}

void TForm1::createParamsPanel()
{
    ParamsPanel = named(new QWidget(this), "ParamsPanel");
    // The size must be known before FormCreate, which places the panel by it.
    ParamsPanel->resize(572, 202);
    // Opaque, over the grid, the toolbar strip and the work area.
    ParamsPanel->setAttribute(Qt::WA_StyledBackground);
    ParamsPanel->setStyleSheet(
        QStringLiteral("QWidget#ParamsPanel { background-color: palette(window); "
                       "border: 1px solid %1; }")
            .arg(cssColour(design::Navy)));
    ParamsPanel->setFont(pixelFont(QStringLiteral("Verdana"), 11));
    QWidget* p = ParamsPanel;
    // A caption at x and its field right after the caption's text, up to right.
    const auto captioned = [p](const QString& text, int x, int y, auto* field, int right) {
        auto* label = new QLabel(text, p);
        // Measured in the font inherited from the panel, so the panel's font has to be set before
        // the first caption is made. The measured height then centres the caption on the 22-pixel
        // field: a height of 14 moves it down by 4.
        label->adjustSize();
        label->move(x, y + (22 - label->height()) / 2);
        // right() is the last pixel inside the label, so adding 5 leaves a gap of 4. A caption at
        // 8 that is 60 wide has right() 67; the field starts at 72 and, with right at 148, is 76
        // wide.
        const int fieldLeft = label->geometry().right() + 5;
        field->setGeometry(fieldLeft, y, right - fieldLeft, 22);
        return field;
    };

    // The numbers in one row across the top; below it two columns. The lock strip lies over
    // the lower edge of the left column (where the window places it), so nothing stands there.
    HighWtrMark =
        captioned(QStringLiteral("High WM"), 8, 6, named(new QLineEdit(p), "HighWtrMark"), 148);
    // Lets the user type nothing or up to 19 digits, no sign or blank. A validator checks typing
    // only; text set by setText, as in FormCreate, passes unchecked.
    HighWtrMark->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,19}")), HighWtrMark));
    MaxMsgDL =
        captioned(QStringLiteral("Max msgs dl"), 158, 6, integerField(p, "MaxMsgDL", {}), 294);
    MaxMsgLen =
        captioned(QStringLiteral("Max msgs len"), 304, 6, integerField(p, "MaxMsgLen", {}), 448);
    RPort = captioned(QStringLiteral("Port"), 458, 6, integerField(p, "RPort", {}), 564);

    RetrieveServerNm = captioned(QStringLiteral("Retrieve host name"), 8, 32,
                                 named(new QLineEdit(p), "RetrieveServerNm"), 280);
    caption(p, QStringLiteral("News group name"), QRect(8, 62, 206, 16));
    NewsGroupNm = textField(p, "NewsGroupNm", QRect(8, 80, 206, 22));
    RetrieveUserPassCB =
        checkBox(p, "RetrieveUserPassCB", QStringLiteral("Retrieve host username:password"),
                 QRect(8, 106, 272, 20));
    RetrieveUserPass = textField(p, "RetrieveUserPass", QRect(8, 126, 272, 22));
    RetrieveUserPass->setEchoMode(QLineEdit::Password);
    showStarsWhenMasked(*RetrieveUserPass);
    DisableMsgCheck = checkBox(p, "DisableMsgCheck", QStringLiteral("Disable 'Check for Messages'"),
                               QRect(8, 150, 272, 20));

    UsersPublicKeys = captioned(QStringLiteral("Your hSub pgp key name"), 292, 32,
                                named(new QLineEdit(p), "UsersPublicKeys"), 564);
    StaticSubjectEB = captioned(QStringLiteral("Secret subject (hSub)"), 292, 58,
                                named(new QLineEdit(p), "StaticSubjectEB"), 564);
    StaticSubjectEB->setEchoMode(QLineEdit::Password);
    showStarsWhenMasked(*StaticSubjectEB);
    UseRetrieveStunnelCB =
        checkBox(p, "UseRetrieveStunnelCB", QStringLiteral("Use Stunnel (param file)"),
                 QRect(292, 84, 272, 20));
    StunnelParamFile = textField(p, "StunnelParamFile", QRect(292, 104, 200, 22));
    DecryptOnly =
        checkBox(p, "DecryptOnly", QStringLiteral("Decrypt only"), QRect(292, 130, 272, 20));
    // Room is left beside it for its "File" button.
    UserDefGpgPaths = checkBox(p, "UserDefGpgPaths", QStringLiteral("Use user defined GnuPG paths"),
                               QRect(292, 150, 214, 20));
    ResetWMchk = checkBox(p, "ResetWMchk", QStringLiteral("Reset WM after 'Check' / nothing found"),
                          QRect(292, 172, 272, 20));

    // The panel's fields offer no edit menu, so nothing can be copied out of a masked field.
    for (QWidget* field : ParamsPanel->findChildren<QWidget*>())
        field->setContextMenuPolicy(Qt::NoContextMenu);
    ParamsPanel->hide();

    // A child of the window and not of ParamsPanel, so hiding, showing or moving that panel does
    // not carry this strip along; each has to be done for both.
    ParamControls = named(new QWidget(this), "ParamControls");
    ParamControls->resize(220, 26);
    CheckBox1 = checkBox(ParamControls, "CheckBox1", QString(), QRect(4, 4, 20, 20));
    LockPanel = named(new QLabel(QStringLiteral("Locked"), ParamControls), "LockPanel");
    LockPanel->setGeometry(26, 4, 80, 20);
    ParamsClose = named(new QPushButton(QStringLiteral("OK"), ParamControls), "ParamsClose");
    ParamsClose->setGeometry(140, 1, 76, 24);
    ParamControls->hide();
}

void TForm1::createHiddenFields()
{
    // Of these hidden text fields only this one is among the persisted values. FormCreate derives
    // the visible HighWtrMark from it.
    SaveHighWaterMark = hiddenText(this, "SaveHighWaterMark");
    SavWtrMkHigh1 = hiddenText(this, "SavWtrMkHigh1", QStringLiteral("0"));
    SavMsgHigh1 = hiddenText(this, "SavMsgHigh1", QStringLiteral("0"));
    MaskEdit1 = hiddenText(this, "MaskEdit1");
    MaskEdit1->setEchoMode(QLineEdit::Password);
    Memo2 = named(new QPlainTextEdit(this), "Memo2");
    Memo2->hide();
    Timer1 = named(new QTimer(this), "Timer1");
    ListBox1 = named(new QListWidget(this), "ListBox1");
    // New items are sorted in as they are added, so a row number taken before an insertion may
    // point to another item afterwards.
    ListBox1->setSortingEnabled(true);
    ListBox1->hide();
    // Goes through the addresses of the two members so that the loop can assign them. The boxes
    // must be editable: setEditText puts in text that is no list entry, such as "Public Keys", and
    // has no effect on a box that is not.
    for (QComboBox** combo : {&PublicKeysComboBox, &PublicKeysSigComboBox}) {
        *combo = new QComboBox(this);
        (*combo)->setEditable(true);
        (*combo)->hide();
    }
    PublicKeysComboBox->setObjectName(QStringLiteral("PublicKeysComboBox"));
    PublicKeysSigComboBox->setObjectName(QStringLiteral("PublicKeysSigComboBox"));
}

void TForm1::createOptionItems()
{
    // A checkable action carries the on/off state of an option itself, whether or not a menu shows
    // it; applyPersisted sets it and collectPersisted reads it.
    const auto item = [this](const char* name, const QString& text) {
        auto* action = named(new QAction(text, this), name);
        action->setCheckable(true);
        return action;
    };
    AlwaysClearSignMessages1 = item("AlwaysClearSignMessages1", QStringLiteral("Always ClearSign"));
    EncryptWarning1 = item("EncryptWarning1", QStringLiteral("Encrypt Warning"));
    KeepPasswordSession1 = item("KeepPasswordSession1", QStringLiteral("Session Passphrase"));
    RemoveHeaders1 = item("RemoveHeaders1", QStringLiteral("Remove headers"));
    ShowHints1 = item("ShowHints1", QStringLiteral("Show Hints"));
    ShowHints2 = item("ShowHints2", QStringLiteral("Show Hints"));
    Sign3 = item("Sign3", QStringLiteral("(Sign)"));
    ThrowKeyID1 = item("ThrowKeyID1", QStringLiteral("Throw Key ID"));
}

void TForm1::createRecipientMenus()
{
    PopupMenu3 = named(new QMenu(this), "PopupMenu3");
    EncryptTo = named(PopupMenu3->addMenu(QStringLiteral("PGP Encrypt To")), "EncryptTo");
    // The same action that holds the persisted option, so ticking it in this submenu changes the
    // stored setting directly.
    EncryptTo->addAction(Sign3);
    PopupMenu2 = named(new QMenu(this), "PopupMenu2");
    DecryptyOnClick1 =
        named(new QAction(QStringLiteral("Decrypt on click"), this), "DecryptyOnClick1");
    DecryptyOnClick1->setCheckable(true);
    // Starts greyed out, and unticked in every run, as it is not among the persisted values.
    DecryptyOnClick1->setEnabled(false);
}

void TForm1::createPassphrasePanel()
{
    PassphrasePanel2 = named(new QFrame(this), "PassphrasePanel2");
    PassphrasePanel2->setGeometry(291, 60, 300, 124);
    // Opaque: it lies over the Params panel's first row, which must neither show through nor
    // take its clicks.
    PassphrasePanel2->setAttribute(Qt::WA_StyledBackground);
    PassphrasePanel2->setStyleSheet(
        QStringLiteral("QFrame#PassphrasePanel2 { background-color: palette(window); "
                       "border: 2px solid %1; }")
            .arg(cssColour(design::Navy)));
    QWidget* p = PassphrasePanel2;
    EnterPassphraseLabel2 =
        named(new QLabel(QStringLiteral("Enter Passphrase to decrypt all ulvo messages:"), p),
              "EnterPassphraseLabel2");
    EnterPassphraseLabel2->setGeometry(10, 6, 279, 36);
    EnterPassphraseLabel2->setWordWrap(true);
    MaskEdit2 = textField(p, "MaskEdit2", QRect(10, 44, 279, 30));
    MaskEdit2->setContextMenuPolicy(Qt::NoContextMenu);
    ShowPassphrase2 = checkBox(p, "ShowPassphrase2", QStringLiteral("Show"), QRect(10, 86, 70, 22));
    PassphraseOK2 = named(new QPushButton(QStringLiteral("OK"), p), "PassphraseOK2");
    PassphraseOK2->setGeometry(132, 84, 75, 26);
    PassphraseCancel2 = named(new QPushButton(QStringLiteral("Cancel"), p), "PassphraseCancel2");
    PassphraseCancel2->setGeometry(214, 84, 75, 26);
    PassphrasePanel2->hide();

    Panel2 = named(new QLabel(ParamsPanel), "Panel2");
    Panel2->setGeometry(DisableMsgCheck->geometry());
    Panel2->hide();
}

void TForm1::FormCreate()
{
    // 1. The values of the last run, and the two secrets.
    {
        PersistedValues values;
        storageStatus_ = storage_.restore(values);
        applyPersisted(values);
    }
    // 2.
    DisableGhosting();
    // 3.
    EnsureSystemFiles();
    // 4.
    state_.QuoteStartLine = -1;
    // 5. Shift held now, while the program starts, means no connection this run.
    if (shiftHeld())
        state_.OfflineStart = true;
    // 6.
    const RestoredWatermark watermark = restoreWatermark(SaveHighWaterMark->text());
    HighWtrMark->setText(watermark.text);
    // 7. and 9.: every working file a killed run left, the saved work area among them.
    removeLeftoverFiles();
    // 8. Decrypt-only mode never carries into a new run.
    DecryptOnly->setChecked(false);
    // 10.
    gpg_.ThrowKeyIdsOpt = throwKeyIdsOption(ThrowKeyID1->isChecked());
    // 11.
    const HiddenPanelPlaces places =
        placeHiddenPanels(size(), ParamsPanel->size(), ParamControls->size(), ProgressPanel->size(),
                          InvalidPph->size());
    ParamsPanel->move(places.params);
    ParamControls->move(places.paramControls);
    ProgressPanel->move(places.progress);
    InvalidPph->move(places.invalidPassphrase);
    ParamControls->raise();
    // 12.
    setStunnelPaths(state_, StunnelParamFile->text());
    // 13.
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Msg#"), QStringLiteral("Subject"), QStringLiteral("Date")});
    StringGrid1->setColumnWidth(0, 75);
    StringGrid1->setColumnWidth(1, 502);
    StringGrid1->setColumnWidth(2, 293);
    // 14. and 15.: the lines live only as long as the passes.
    const MainPassResult found =
        applyParamLines(readParamFileLines(), UserDefGpgPaths->isChecked(), params_, gpg_);
    if (!params_.ExternalExePath.isEmpty())
        OTP1->show();
    setWindowTitle(mainWindowTitle(found.DisplayNym, UsersPublicKeys->text()));
    if (found.BackgroundBgr)
        setWorkBackground(*found.BackgroundBgr);
}

// A new setting needs a line here and one in collectPersisted. If it is missing there, the next
// save hands over the struct's default in place of the user's value.
void TForm1::applyPersisted(const PersistedValues& v)
{
    // Only remembered: the window is not moved here, since main centres it until the first
    // activation.
    storedLeft_ = v.Form1_Left;
    storedTop_ = v.Form1_Top;
    MaxMsgDL->setValue(v.MaxMsgDL);
    MaxMsgLen->setValue(v.MaxMsgLen);
    RPort->setValue(v.RPort);
    NewsGroupNm->setText(v.NewsGroupNm);
    RetrieveServerNm->setText(v.RetrieveServerNm);
    StunnelParamFile->setText(v.StunnelParamFile);
    UsersPublicKeys->setText(v.UsersPublicKeys);
    RetrieveUserPassCB->setChecked(v.RetrieveUserPassCB);
    ResetWMchk->setChecked(v.ResetWMchk);
    UserDefGpgPaths->setChecked(v.UserDefGpgPaths);
    UseRetrieveStunnelCB->setChecked(v.UseRetrieveStunnelCB);
    DisableMsgCheck->setChecked(v.DisableMsgCheck);
    SaveHighWaterMark->setText(v.SaveHighWaterMark);
    AlwaysClearSignMessages1->setChecked(v.AlwaysClearSignMessages1);
    EncryptWarning1->setChecked(v.EncryptWarning1);
    KeepPasswordSession1->setChecked(v.KeepPasswordSession1);
    RemoveHeaders1->setChecked(v.RemoveHeaders1);
    ShowHints1->setChecked(v.ShowHints1);
    ShowHints2->setChecked(v.ShowHints2);
    Sign3->setChecked(v.Sign3);
    ThrowKeyID1->setChecked(v.ThrowKeyID1);
    // Sets the text alone, as the lists are still empty. A successful AcquireGpgKeys later
    // replaces it with "Public Keys" or the name of the only key.
    PublicKeysComboBox->setEditText(v.PublicKeysComboBox);
    PublicKeysSigComboBox->setEditText(v.PublicKeysSigComboBox);
    RetrieveUserPass->setText(v.RetrieveUserPass);
    StaticSubjectEB->setText(v.StaticSubjectEB);
}

PersistedValues TForm1::collectPersisted() const
{
    PersistedValues v;
    // x() and y() of a window include its frame, as move() does, so a place saved here and set
    // again with move() does not drift by the width of the frame.
    v.Form1_Left = x();
    v.Form1_Top = y();
    v.MaxMsgDL = MaxMsgDL->value();
    v.MaxMsgLen = MaxMsgLen->value();
    v.RPort = RPort->value();
    v.NewsGroupNm = NewsGroupNm->text();
    v.RetrieveServerNm = RetrieveServerNm->text();
    v.StunnelParamFile = StunnelParamFile->text();
    v.UsersPublicKeys = UsersPublicKeys->text();
    v.RetrieveUserPassCB = RetrieveUserPassCB->isChecked();
    v.ResetWMchk = ResetWMchk->isChecked();
    v.UserDefGpgPaths = UserDefGpgPaths->isChecked();
    v.UseRetrieveStunnelCB = UseRetrieveStunnelCB->isChecked();
    v.DisableMsgCheck = DisableMsgCheck->isChecked();
    // Taken from the hidden field, not from HighWtrMark: a number typed there is saved only once
    // it has been put into SaveHighWaterMark.
    v.SaveHighWaterMark = SaveHighWaterMark->text();
    v.AlwaysClearSignMessages1 = AlwaysClearSignMessages1->isChecked();
    v.EncryptWarning1 = EncryptWarning1->isChecked();
    v.KeepPasswordSession1 = KeepPasswordSession1->isChecked();
    v.RemoveHeaders1 = RemoveHeaders1->isChecked();
    v.ShowHints1 = ShowHints1->isChecked();
    v.ShowHints2 = ShowHints2->isChecked();
    v.Sign3 = Sign3->isChecked();
    v.ThrowKeyID1 = ThrowKeyID1->isChecked();
    v.PublicKeysComboBox = PublicKeysComboBox->currentText();
    v.PublicKeysSigComboBox = PublicKeysSigComboBox->currentText();
    // text() returns the real text whatever the echo mode, so the struct holds both secrets
    // readable and should be kept only briefly.
    v.RetrieveUserPass = RetrieveUserPass->text();
    v.StaticSubjectEB = StaticSubjectEB->text();
    return v;
}

// On false the reason can be read from storageStatus_, which this overwrites; the outcome of the
// restore at start-up is gone after the first save.
bool TForm1::saveSettings()
{
    storageStatus_ = storage_.save(collectPersisted());
    return storageStatus_.ok();
}

void TForm1::setWorkBackground(std::uint32_t bgr)
{
    // setStyleSheet replaces the whole earlier sheet, so the grid's text colour has to be given
    // again with every change of background. The header keeps its own sheet.
    StringGrid1->setStyleSheet(QStringLiteral("QTableWidget { background-color: %1; color: %2; }")
                                   .arg(cssColour(bgr), cssColour(design::Navy)));
    Memo1->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background-color: %1; }").arg(cssColour(bgr)));
}

// Accepting closes the window but does not by itself end the program, because main has switched
// off quitting with the last window.
void TForm1::closeEvent(QCloseEvent* event)
{
    // The close handling ends with the save; during an operation the close waits for its end.
    if (lifecycle_->FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// Change events arrive even while the constructor runs, for example from setWindowTitle, when
// lifecycle_ is still empty; the conditions below keep it from being used then. ActivationChange
// comes both when the window becomes active and when it stops being so, hence the check of
// isActiveWindow. The zero timers let Qt finish the change first, and with the lifecycle object as
// context a pending call is dropped if that object is gone.
void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Later activations bring the buttons back; the first one is the program's start (main).
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && state_.ActivatedOnce)
        QTimer::singleShot(0, lifecycle_.get(), &WindowLifecycle::activated);
    else if (event->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, lifecycle_.get(), &WindowLifecycle::minimiseToTray);
}

QString memoText(const QPlainTextEdit& memo)
{
    QString text = memo.document()->toRawText();
    for (QChar& c : text) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xfdd0: // the beginning and end of a frame, which a plain-text memo never holds
        case 0xfdd1:
            c = u'\n';
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace vl
