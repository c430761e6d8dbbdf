#pragma once

#include "nntp.h"
#include "startup/client_state.h"
#include "startup/persisted_settings.h"
#include "ui/message_boxes.h"

#include <QWidget>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;

namespace vl {

class CredentialStore;
class PassphraseControls;
class RecipientMenus;
struct WindowCalls;
class CheckMessagesWiring;
class DownloadWiring;
class MessageGrid;
class GpgOperationsWiring;
class MintWiring;
class ParamsPanelWiring;
class WindowLifecycle;
class WorkAreaWiring;

// The main window. It holds the components and the client's state records; the work is done by
// plain functions it calls. Component names are the object names and the member names.
class TForm1 final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 891;
    static constexpr int kHeight = 516;

    // The store keeps the two secrets; without one they start empty and are not kept.
    explicit TForm1(CredentialStore* store, QWidget* parent = nullptr);
    ~TForm1() override;

    ParamSettings& paramSettings() { return params_; }
    GpgOptions& gpgOptions() { return gpg_; }
    ClientState& clientState() { return state_; }

    // The window position stored at the last close, placed by the first activation.
    std::optional<int> storedLeft() const { return storedLeft_; }
    std::optional<int> storedTop() const { return storedTop_; }

    // What the last restore or save of the persisted values could not do (a secret that was not
    // kept, an unwritable vesperline.ini), for the user to be told.
    const StorageStatus& storageStatus() const { return storageStatus_; }

    // Saves the persisted values to vesperline.ini and the credential storage.
    bool saveSettings();

    // Empties the passphrase holders MaskEdit1 and MaskEdit2, overwriting their buffers.
    void wipePassphraseFields();

    // The message boxes, created after this window.
    void setMessageBoxes(MessageBoxes boxes) { boxes_ = boxes; }
    const MessageBoxes& messageBoxes() const { return boxes_; }

    // The start-up, the connection, the action buttons' states and the close handling.
    WindowLifecycle& lifecycle() { return *lifecycle_; }
    // The Params panel with the option toggles, and "Check for Messages".
    ParamsPanelWiring& paramsPanel() { return *paramsPanel_; }
    CheckMessagesWiring& checkMessages() { return *checkMessages_; }
    // The message grid with the downloaded messages, and "Download Messages".
    MessageGrid& messageGrid() { return *messageGrid_; }
    DownloadWiring& download() { return *download_; }
    // Decryption, verification, clear-signing and encryption.
    GpgOperationsWiring& gpgOperations() { return *gpgOperations_; }
    // The toolbar, the work area's commands and menus, and the message-record windows.
    WorkAreaWiring& workArea() { return *workArea_; }
    // "Mint/Send Message".
    MintWiring& mint() { return *mint_; }
    // The news-server client: one connection per run, made at the first activation.
    TIdNNTP IdNNTP1;
    using QWidget::focusNextChild;

    // The message grid and the work area.
    QTableWidget* StringGrid1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

    // The toolbar strip and its external-program button.
    QWidget* Panel20 = nullptr;
    QPushButton* OTP1 = nullptr;
    QPushButton* Clear1 = nullptr;
    QPushButton* Clear2 = nullptr;
    QPushButton* Copy1 = nullptr;
    QPushButton* Quotes3 = nullptr;
    QPushButton* RecvMsg1 = nullptr;
    QPushButton* SentMsg1 = nullptr;
    QPushButton* Log1 = nullptr;
    QPushButton* Sign1 = nullptr;
    QPushButton* Verify1 = nullptr;
    QPushButton* Symmetric1 = nullptr;
    // The one-shot step after a click on the grid.
    QTimer* Timer1 = nullptr;

    // The bar of action buttons and the Params button beside it.
    QWidget* Panel1 = nullptr;
    QPushButton* GetHeadersOnly = nullptr;
    QPushButton* GetHeadersButton = nullptr;
    QPushButton* DecryptButton = nullptr;
    QPushButton* MintButton = nullptr;
    QPushButton* CloseButton1 = nullptr;
    QPushButton* ParamsButton = nullptr;

    // The Params panel and its fields.
    QWidget* ParamsPanel = nullptr;
    QLineEdit* HighWtrMark = nullptr; // 64-bit, so a text field with a digits validator
    QSpinBox* MaxMsgDL = nullptr;
    QSpinBox* MaxMsgLen = nullptr;
    QLineEdit* RetrieveServerNm = nullptr;
    QSpinBox* RPort = nullptr;
    QLineEdit* NewsGroupNm = nullptr;
    QCheckBox* RetrieveUserPassCB = nullptr;
    QLineEdit* RetrieveUserPass = nullptr;
    QLineEdit* StaticSubjectEB = nullptr;
    QCheckBox* DecryptOnly = nullptr;
    QCheckBox* UseRetrieveStunnelCB = nullptr;
    QLineEdit* StunnelParamFile = nullptr;
    QLineEdit* UsersPublicKeys = nullptr;
    QCheckBox* UserDefGpgPaths = nullptr;
    QCheckBox* ResetWMchk = nullptr;
    QCheckBox* DisableMsgCheck = nullptr;

    // The Params panel's lock strip.
    QWidget* ParamControls = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* LockPanel = nullptr;
    QPushButton* ParamsClose = nullptr;

    // The status panel and the refused-passphrase notice.
    QLabel* ProgressPanel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* ProgressLabel1 = nullptr;
    QLabel* InvalidPph = nullptr;

    // Hidden fields that carry state.
    QLineEdit* SaveHighWaterMark = nullptr;
    QLineEdit* SavWtrMkHigh1 = nullptr;
    QLineEdit* SavMsgHigh1 = nullptr;
    QLineEdit* MaskEdit1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QComboBox* PublicKeysComboBox = nullptr;
    QComboBox* PublicKeysSigComboBox = nullptr;

    // The persisted option items of the menus.
    QAction* AlwaysClearSignMessages1 = nullptr;
    QAction* EncryptWarning1 = nullptr;
    QAction* KeepPasswordSession1 = nullptr;
    QAction* RemoveHeaders1 = nullptr;
    QAction* ShowHints1 = nullptr;
    QAction* ShowHints2 = nullptr;
    QAction* Sign3 = nullptr;
    QAction* ThrowKeyID1 = nullptr;

    // The recipient menus: "PGP Encrypt To" of the work-area menu, "(Sign)" first, and the
    // address menu; the grid menu's "Decrypt on click".
    QMenu* PopupMenu3 = nullptr;
    QMenu* EncryptTo = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* DecryptyOnClick1 = nullptr;

    // The all-messages passphrase panel, and the caption panel over "Disable 'Check for
    // Messages'" shown in decrypt-only mode.
    QFrame* PassphrasePanel2 = nullptr;
    QLabel* EnterPassphraseLabel2 = nullptr;
    QLineEdit* MaskEdit2 = nullptr;
    QCheckBox* ShowPassphrase2 = nullptr;
    QPushButton* PassphraseOK2 = nullptr;
    QPushButton* PassphraseCancel2 = nullptr;
    QLabel* Panel2 = nullptr;

    // What the key, menu and passphrase operations ask of the window's other parts (the boxes,
    // the button states, the encryption); and those operations.
    WindowCalls& windowCalls() { return *windowCalls_; }
    RecipientMenus& recipientMenus() { return *recipientMenus_; }
    PassphraseControls& passphraseControls() { return *passphraseControls_; }
    // The server's highest number and the watermark, the newsgroup's "Default" button, the
    // key-id warning strip and the tray icon (made by the lifecycle).
    QLabel* MsgHighLabel = nullptr;
    QLabel* LastWMLabel = nullptr;
    QPushButton* DefaultNG1 = nullptr;
    QPushButton* XX = nullptr; // the Stunnel file's "Default"
    QLabel* WarnKeyID1 = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    // The Params panel's "File" button, which opens param.txt.
    QPushButton* FileBtn1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createComponents();
    void createParamsPanel();
    void createHiddenFields();
    void createOptionItems();
    void createRecipientMenus();
    void createPassphrasePanel();
    void FormCreate();
    void applyPersisted(const PersistedValues& values);
    PersistedValues collectPersisted() const;
    void setWorkBackground(std::uint32_t bgr);

    SettingsStorage storage_;
    StorageStatus storageStatus_;
    std::optional<int> storedLeft_;
    std::optional<int> storedTop_;

    MessageBoxes boxes_;
    ParamSettings params_;
    GpgOptions gpg_;
    ClientState state_;
    std::unique_ptr<WindowCalls> windowCalls_;
    std::unique_ptr<RecipientMenus> recipientMenus_;
    std::unique_ptr<PassphraseControls> passphraseControls_;
    std::unique_ptr<WindowLifecycle> lifecycle_;
    std::unique_ptr<ParamsPanelWiring> paramsPanel_;
    std::unique_ptr<CheckMessagesWiring> checkMessages_;
    std::unique_ptr<MessageGrid> messageGrid_;
    std::unique_ptr<DownloadWiring> download_;
    std::unique_ptr<GpgOperationsWiring> gpgOperations_;
    std::unique_ptr<WorkAreaWiring> workArea_;
    std::unique_ptr<MintWiring> mint_;
};

// A memo's text as it holds it: its lines joined by LF, every other character as it stands (the
// plain-text query of the editor would turn a no-break space into a blank, and a message whose
// bytes go to gpg must reach it unchanged).
QString memoText(const QPlainTextEdit& memo);

} // namespace vl
