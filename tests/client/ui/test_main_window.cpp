/*
 * Creates the real main window on a temporary program folder and checks what its constructor
 * reads, creates and deletes, how it lays out its components, and what closing writes back. Input
 * comes from files in that folder, an in-memory credential store and a replaced keyboard query,
 * all of which must be set before the TForm1 is built. Ordinary values travel through
 * vesperline.ini, while the login and the subject go through the credential store. The store
 * belongs to the fixture, so two windows created one after the other in a test share it.
 */
#include "credential_store.h"
#include "keyboard_state.h"
#include "process/scrub.h"
#include "startup/persisted_settings.h"
#include "startup/program_folder.h"
#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vl {
namespace {

// Tests create the window themselves, so that each can first prepare its own files, secrets and
// modifier keys.
class MainWindowCreation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setProgramFolder(dir.path());
        // Just the folder, without files: the constructor is expected to create the lists in it.
        QDir(dir.path()).mkdir(QStringLiteral("System"));
        // The lambda reads the member at call time, so a test picks the held keys by setting
        // modifiers before it creates the window. The real keyboard has no influence.
        previousQuery = setModifierQuery([this] { return modifiers; });
    }
    void TearDown() override { setModifierQuery(previousQuery); }

    // Name and folder are joined without a separator, so this relies on programFolder() ending in
    // a slash.
    QString p(const QString& name = QString()) const { return programFolder() + name; }
    // Opened without text mode, so the CR LF pairs in the tests reach the disk unchanged. A failed
    // ASSERT leaves just this helper; the calling test goes on.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(p(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write(bytes);
    }
    // A missing file and an empty one both give an empty array; tests that care about the
    // difference ask QFile::exists().
    QByteArray read(const QString& name) const
    {
        QFile f(p(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    MemoryCredentialStore store;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    ModifierQuery previousQuery;
};

TEST_F(MainWindowCreation, RunsEveryStepOnAPreparedFolder)
{
    // This file already has content and must keep it, while the other lists in System are missing
    // and have to be created.
    write(QStringLiteral("System/log.txt"), "earlier log\r\n");
    write(QStringLiteral("System/msgtemp.txt"), "plain text of the work area");
    write(QStringLiteral("encrypt.txt.gpg"), "left over");
    write(QStringLiteral("pubkey.txt"), "left over");
    write(QStringLiteral("otp"), "");
    // Form1_Left is given without a matching Form1_Top, so the window must cope with half a
    // position: storedLeft() is 40 and storedTop() has no value.
    write(QStringLiteral("vesperline.ini"), "[Form1]\r\n"
                                            "Form1_Left=40\r\n"
                                            "SaveHighWaterMark_Text=12345\r\n"
                                            "UsersPublicKeys_Text=my nym\r\n"
                                            "StunnelParamFile_Text=rec-nntps.cfg\r\n"
                                            "ThrowKeyID1_Checked=True\r\n"
                                            "UserDefGpgPaths_Checked=True\r\n");
    // The two paths start with "./" and must come out relative to the program folder, not to the
    // directory the tests run in.
    write(QStringLiteral("param.txt"), "displaynym=1\r\n"
                                       "color=1\r\n"
                                       "externalexe=./otp\r\n"
                                       "gnupghome=./GnuPG\r\n"
                                       "stunneldelay=4500\r\n"
                                       "removekey=Bob\r\n");
    // The secret's name is made from the folder's path, so the same path must be used here and by
    // the window for the secret to be found.
    store.write(SettingsStorage::subjectSecretName(dir.path()), QStringLiteral("secret subject"));
    // A held Shift key at creation is what sets OfflineStart; the first-run test without it
    // expects false.
    modifiers = Qt::ShiftModifier;
    QStringList scrubbed;
    // Installed before the window exists, because the scrubbing takes place inside the
    // constructor. It is removed right after, as the lambda refers to the local list.
    const ScrubPassObserver previousObserver =
        setScrubPassObserver([&](const QString& file, int) { scrubbed.append(file); });

    TForm1 form(&store);
    setScrubPassObserver(previousObserver);
    // The saved plain work area is overwritten before it is deleted, not merely unlinked.
    EXPECT_EQ(scrubbed.count(p(QStringLiteral("System/msgtemp.txt"))), 3);

    for (const char* name : {"Addresses.txt", "log.txt", "MintHeaders.txt", "MintTrailers.txt",
                             "ReceivedMsgs.txt", "SendHeaders.txt", "SentMsgs.txt"})
        EXPECT_TRUE(QFile::exists(p(QStringLiteral("System/")) + QLatin1String(name))) << name;
    EXPECT_EQ(read(QStringLiteral("System/log.txt")), "earlier log\r\n");
    for (const char* gone : {"System/msgtemp.txt", "encrypt.txt.gpg", "pubkey.txt"})
        EXPECT_FALSE(QFile::exists(p(QLatin1String(gone)))) << gone;

    // The ini entry is named after SaveHighWaterMark, yet its value has to arrive in the visible
    // HighWtrMark field.
    EXPECT_EQ(form.HighWtrMark->text(), QStringLiteral("12345"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vesperline - my nym"));
    EXPECT_EQ(form.storedLeft(), 40);
    EXPECT_FALSE(form.storedTop());
    // The subject was never in the ini file, so this text can only have come from the credential
    // store.
    EXPECT_EQ(form.StaticSubjectEB->text(), QStringLiteral("secret subject"));
    EXPECT_EQ(form.StaticSubjectEB->echoMode(), QLineEdit::Password);

    const ClientState& state = form.clientState();
    EXPECT_TRUE(state.OfflineStart);
    EXPECT_EQ(state.QuoteStartLine, -1);
    EXPECT_EQ(state.StunnelExePath, p(QStringLiteral("Stunnel/stunnel")));
    // The ini entry holds a bare file name; the Stunnel folder inside the program folder is put in
    // front of it.
    EXPECT_EQ(state.StunnelConfPath, p(QStringLiteral("Stunnel/rec-nntps.cfg")));

    EXPECT_EQ(form.gpgOptions().ThrowKeyIdsOpt, QStringLiteral("--throw-keyids"));
    // Option and path are separate list entries, so a folder name with spaces remains one
    // argument.
    EXPECT_EQ(form.gpgOptions().GpgHomeDirOpt,
              (QStringList{QStringLiteral("--homedir"), p(QStringLiteral("GnuPG"))}));
    EXPECT_EQ(form.paramSettings().StunnelDelayMs, 4500);
    EXPECT_EQ(form.paramSettings().RemoveKeyNames, QStringLiteral("Bob"));
    EXPECT_EQ(form.paramSettings().ExternalExePath, p(QStringLiteral("otp")));
    // The window is not shown in this test, so isVisibleTo() is used to ask whether the button
    // itself is hidden.
    EXPECT_TRUE(form.OTP1->isVisibleTo(&form));
    EXPECT_TRUE(form.StringGrid1->styleSheet().contains(QLatin1String("#fffbf0")))
        << form.StringGrid1->styleSheet().toStdString();
}

// Pins the defaults that apply when neither vesperline.ini nor param.txt exists.
TEST_F(MainWindowCreation, FirstRunOnAnEmptyFolder)
{
    TForm1 form(&store);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vesperline"));
    EXPECT_EQ(form.size(), QSize(891, 516));
    // Equal minimum and maximum sizes mean the window cannot be resized, which the fixed positions
    // in the next test rely on.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.HighWtrMark->text(), QStringLiteral("0"));
    EXPECT_EQ(form.SavWtrMkHigh1->text(), QStringLiteral("0"));
    EXPECT_EQ(form.SavMsgHigh1->text(), QStringLiteral("0"));
    EXPECT_EQ(form.PublicKeysComboBox->currentText(), QStringLiteral("Public Keys"));
    EXPECT_EQ(form.PublicKeysSigComboBox->currentText(), QStringLiteral("Public Key Sigs"));
    EXPECT_FALSE(form.clientState().OfflineStart);
    EXPECT_EQ(form.gpgOptions().ThrowKeyIdsOpt, QStringLiteral("--no-throw-keyids"));
    // With no gnupghome setting no "--homedir" is passed, so gpg falls back to its own default
    // home.
    EXPECT_TRUE(form.gpgOptions().GpgHomeDirOpt.isEmpty());
    // The value used when stunneldelay is absent; the prepared folder above overrides it with
    // 4500.
    EXPECT_EQ(form.paramSettings().StunnelDelayMs, 3000);
    EXPECT_FALSE(form.OTP1->isVisibleTo(&form));
    EXPECT_TRUE(QFile::exists(p(QStringLiteral("System/SentMsgs.txt"))));
    EXPECT_TRUE(form.storageStatus().ok());
}

TEST_F(MainWindowCreation, ComponentsAndPlaces)
{
    TForm1 form(&store);
    // Needed for the hidden checks below: before the window is shown isVisible() is false for each
    // child, and they would prove nothing.
    form.show();

    // Every component other code reaches by name.
    for (const char* name : {"StringGrid1",
                             "Memo1",
                             "Panel20",
                             "OTP1",
                             "Panel1",
                             "GetHeadersOnly",
                             "GetHeadersButton",
                             "DecryptButton",
                             "MintButton",
                             "CloseButton1",
                             "ParamsButton",
                             "ParamsPanel",
                             "HighWtrMark",
                             "MaxMsgDL",
                             "MaxMsgLen",
                             "RetrieveServerNm",
                             "RPort",
                             "NewsGroupNm",
                             "RetrieveUserPassCB",
                             "RetrieveUserPass",
                             "StaticSubjectEB",
                             "DecryptOnly",
                             "UseRetrieveStunnelCB",
                             "StunnelParamFile",
                             "UsersPublicKeys",
                             "UserDefGpgPaths",
                             "ResetWMchk",
                             "DisableMsgCheck",
                             "ParamControls",
                             "ProgressPanel",
                             "InvalidPph",
                             "SaveHighWaterMark",
                             "SavWtrMkHigh1",
                             "SavMsgHigh1",
                             "MaskEdit1",
                             "Memo2",
                             "ListBox1",
                             "PublicKeysComboBox",
                             "PublicKeysSigComboBox",
                             "AlwaysClearSignMessages1",
                             "EncryptWarning1",
                             "KeepPasswordSession1",
                             "RemoveHeaders1",
                             "ShowHints1",
                             "ShowHints2",
                             "Sign3",
                             "ThrowKeyID1"})
        EXPECT_NE(form.findChild<QObject*>(QLatin1String(name)), nullptr) << name;

    // These start hidden although their parent window is on screen.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             form.ParamsPanel, form.ParamControls, form.ProgressPanel, form.InvalidPph,
             form.SaveHighWaterMark, form.SavWtrMkHigh1, form.SavMsgHigh1, form.MaskEdit1,
             form.Memo2, form.ListBox1, form.PublicKeysComboBox, form.PublicKeysSigComboBox})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_EQ(form.MaskEdit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.RetrieveUserPass->echoMode(), QLineEdit::Password);

    // The left edge centres the panel in the 891-pixel window: (891 - 572) / 2 is 159 in whole
    // numbers.
    EXPECT_EQ(form.ParamsPanel->geometry(), QRect(159, 142, 572, 202));
    // The place is derived from the panel's rectangle plus the control's own width, which may vary
    // with the font. Its top is 142 + 202 - 30 = 314, 30 pixels above the panel's lower edge at
    // 344.
    EXPECT_EQ(form.ParamControls->pos(),
              QPoint(159 + form.ParamControls->width() / 2 - 50, 142 + 202 - 30));
    // Centred in the 891 by 516 window: (891 - 213) / 2 = 339 and (516 - 40) / 2 = 238. The next
    // one follows the same sum, with (891 - 196) / 2 rounded down to 347.
    EXPECT_EQ(form.ProgressPanel->geometry(), QRect(339, 238, 213, 40));
    EXPECT_EQ(form.InvalidPph->geometry(), QRect(347, 238, 196, 40));

    ASSERT_EQ(form.StringGrid1->columnCount(), 3);
    // Together 870 pixels, which leaves 21 of the window's 891.
    const int widths[] = {75, 502, 293};
    const char* titles[] = {"Msg#", "Subject", "Date"};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(form.StringGrid1->columnWidth(c), widths[c]);
        EXPECT_EQ(form.StringGrid1->horizontalHeaderItem(c)->text(), QLatin1String(titles[c]));
    }
    EXPECT_EQ(form.MintButton->text(), QStringLiteral("Mint/Send Message"));
    EXPECT_EQ(form.GetHeadersOnly->text(), QStringLiteral("Check for Messages"));
}

TEST_F(MainWindowCreation, ClosingSavesTheValuesAndKeepsSecretsOutOfTheFile)
{
    {
        // The block destroys the first window before the file is read and before a second window
        // is created from it.
        TForm1 form(&store);
        form.show();
        form.HighWtrMark->setText(QStringLiteral("777")); // kept by the close handling
        form.MaxMsgLen->setValue(4000);
        form.ThrowKeyID1->setChecked(true);
        form.RetrieveUserPass->setText(QStringLiteral("reader:pw-42"));
        // Ticked on purpose: this mode must neither be written to the file nor be on in the next
        // window.
        form.DecryptOnly->setChecked(true);
        form.close();
    }
    const QByteArray ini = read(QStringLiteral("vesperline.ini"));
    // The text typed into HighWtrMark is saved under the SaveHighWaterMark name, the counterpart
    // of the loading in the first test.
    EXPECT_TRUE(ini.contains("SaveHighWaterMark_Text=777\r\n")) << ini.constData();
    EXPECT_TRUE(ini.contains("MaxMsgLen_Value=4000\r\n"));
    // Looks for the password part alone, so it would be noticed in whatever entry it was written.
    EXPECT_FALSE(ini.contains("pw-42"));
    EXPECT_FALSE(ini.contains("DecryptOnly"));
    EXPECT_EQ(store.read(SettingsStorage::loginSecretName(dir.path())).secret,
              QStringLiteral("reader:pw-42"));

    // Completes the round trip: the plain values come back from the ini file and the login from
    // the shared store.
    TForm1 again(&store);
    EXPECT_EQ(again.HighWtrMark->text(), QStringLiteral("777"));
    EXPECT_EQ(again.MaxMsgLen->value(), 4000);
    EXPECT_TRUE(again.ThrowKeyID1->isChecked());
    EXPECT_EQ(again.RetrieveUserPass->text(), QStringLiteral("reader:pw-42"));
    EXPECT_FALSE(again.DecryptOnly->isChecked());
}

TEST_F(MainWindowCreation, WithoutACredentialStoreTheSecretsAreNotKept)
{
    // Without a store the window must still be created, with the secret fields left empty.
    TForm1 form(nullptr);
    EXPECT_TRUE(form.StaticSubjectEB->text().isEmpty());
    form.StaticSubjectEB->setText(QStringLiteral("subject-xyz"));
    // The false result and the error list are how a caller learns that the secret was not kept; it
    // must not be written to the ini file as a substitute.
    EXPECT_FALSE(form.saveSettings());
    EXPECT_FALSE(form.storageStatus().errors.isEmpty());
    EXPECT_FALSE(read(QStringLiteral("vesperline.ini")).contains("subject-xyz"));
}

} // namespace
} // namespace vl
