/*
 * Runs downloads in decrypt-only mode through the real main window against a local news server,
 * with real gpg trying the articles. The fixture prepares the program folder, installs a pause
 * function that records button states and creates the window; a test then fills a group, connects
 * and clicks the download button. The click returns when the download has ended, so results are
 * read straight after it. Two tests attach a BusyProbe, which gathers the steps and the faults
 * seen while work runs.
 */
#include "busy_probe.h"
#include "credential_store.h"
#include "file_helpers.h"
#include "gpg_test_home.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "nntp_test_server.h"
#include "pause.h"
#include "startup/program_folder.h"
#include "ui/download_wiring.h"
#include "ui/main_window.h"
#include "ui/message_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace vl {
namespace {

using test::GpgTestHome;
using test::GpgTestKeys;
using test::kUserPassphrase;

const char kGroup[] = "alt.anonymous.messages";

// A download in decrypt-only mode on the real window, with real gpg deciding every article.
class DecryptOnlyDownload : public ::testing::Test
{
protected:
    // The order matters: the program folder is set before the files are written into it, and the
    // files exist before the window is created.
    void SetUp() override
    {
        if (!home.ok())
            GTEST_SKIP() << home.error().toStdString();
        keys = GpgTestKeys::get();
        ASSERT_NE(keys, nullptr);
        setProgramFolder(home.programFolder());
        test::writeAll(programFolder() + "param.txt", "gnupghome=./GnuPG\r\n");
        test::writeAll(programFolder() + "vesperline.ini",
                       "[Form1]\r\nUsersPublicKeys_Text=Vesper User\r\n"
                       "UserDefGpgPaths_Checked=True\r\n");
        test::writeAll(programFolder() + "plain.in", "for the user\n");
        // Samples two buttons during the 3000 ms pause. It is installed before the window exists,
        // hence the check of form.
        previousPause = setPauseFunction([this](int ms) {
            if (ms == 3000 && form) {
                paramsButtonDuringPause = form->ParamsButton->isEnabled();
                downloadButtonDuringPause = form->GetHeadersButton->isEnabled();
            }
        });
        form = std::make_unique<TForm1>(&store);
        form->setMessageBoxes({&box, nullptr});
        form->clientState().ActivatedOnce = true;
        form->show();
        QApplication::processEvents();
    }
    // The window goes first, while the pause function is still this fixture's; reset() empties
    // form before deleting the window, so a pause during its destruction samples nothing.
    void TearDown() override
    {
        form.reset();
        setPauseFunction(previousPause);
    }

    // Returns what gpg writes to standard output, armoured. The file name is appended last because
    // gpg expects its options before it.
    QByteArray made(QStringList arguments, const std::optional<QString>& passphrase = {})
    {
        arguments = QStringList{"--output", "-", "--armor"} + arguments;
        arguments << programFolder() + "plain.in";
        return test::runTestGpg(home.home(), arguments, passphrase);
    }
    // The trust model lets gpg encrypt to a key that nobody has certified, which it would
    // otherwise question or refuse.
    QByteArray encryptedTo(const char* label)
    {
        return made(
            {"--trust-model", "always", "--recipient", keys->key(label).fingerprint, "--encrypt"});
    }

    // The armour as an article's body: CR LF line ends, no line break at its end.
    static std::string articleBody(QByteArray armour)
    {
        armour.replace("\n", "\r\n");
        return armour.trimmed().toStdString();
    }

    // A group of two articles for the user, the window connected to its server.
    void serveTwoForTheUser(test::NntpTestServer& server, test::NewsGroup& group)
    {
        const std::string notAnHSub(48, 'q');
        for (const int number : {11, 12})
            group.addArticle(number, notAnHSub, articleBody(encryptedTo("user")));
        connectInDecryptOnly(server, group);
    }

    // Serves the group and connects the window to it, every article to be tried in the
    // decrypt-only mode with the user's passphrase.
    void connectInDecryptOnly(test::NntpTestServer& server, test::NewsGroup& group)
    {
        // The group is served before the window connects. The mark of 10 lies just below the first
        // article, 11, so the whole group counts as new.
        server.serve(group);
        form->NewsGroupNm->setText(QString::fromLatin1(kGroup));
        form->MaxMsgDL->setValue(1000);
        form->MaxMsgLen->setValue(0);
        form->HighWtrMark->setText(QStringLiteral("10"));
        // Set before the box is ticked; the first test then expects the same passphrase in
        // DecryptPassphrase.
        form->clientState().SessionPassphrase = QString::fromLatin1(kUserPassphrase);
        form->DecryptOnly->setChecked(true);
        form->IdNNTP1.SetHost("127.0.0.1");
        form->IdNNTP1.SetPort(server.port());
        // A short timeout makes a stalled exchange fail the test soon instead of hanging it.
        form->IdNNTP1.SetReadTimeout(std::chrono::seconds(2));
        form->IdNNTP1.NntpConnect();
    }

    GpgTestHome home;
    const GpgTestKeys* keys = nullptr;
    MemoryCredentialStore store;
    // The window is given pointers to store and box, so both are declared before form and outlive
    // it.
    TMsgBxDlg1 box;
    std::unique_ptr<TForm1> form;
    PauseFunction previousPause;
    // Both start as true, so finding them false proves that the pause took place and saw the
    // buttons grey.
    bool paramsButtonDuringPause = true;
    bool downloadButtonDuringPause = true;
};

// Only 14 may count. Article 11 is merely packed and not encrypted, 12 is for another key, 13
// needs another passphrase, and 15 is for the user but has a short subject.
TEST_F(DecryptOnlyDownload, OnlyTheMessageThatDecryptsBecomesARowAndTheModeEnds)
{
    test::NewsGroup group(kGroup);
    const std::string notAnHSub(48, 'q');
    group.addArticle(11, notAnHSub, articleBody(made({"--store"})));
    group.addArticle(12, notAnHSub, articleBody(encryptedTo("dotted")));
    // Descriptor 0 is standard input, and loopback keeps gpg from opening a passphrase prompt.
    group.addArticle(
        13, notAnHSub,
        articleBody(made({"--pinentry-mode", "loopback", "--passphrase-fd", "0", "--symmetric"},
                         QStringLiteral("another passphrase"))));
    const std::string forUser = articleBody(encryptedTo("user"));
    group.addArticle(14, notAnHSub, forUser);
    group.addArticle(15, "short subject", articleBody(encryptedTo("user")));
    // A plain text left from an earlier run must not make the first article count.
    test::writeAll(programFolder() + "encrypt.txt", "stale\r\n");

    test::NntpTestServer server;
    connectInDecryptOnly(server, group);
    ASSERT_EQ(form->clientState().DecryptPassphrase, kUserPassphrase);

    QTest::mouseClick(form->GetHeadersButton, Qt::LeftButton);

    const DownloadResult& result = form->download().lastResult();
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.found, 1);
    ASSERT_EQ(form->messageGrid().rowCount(), 3);
    EXPECT_EQ(form->StringGrid1->item(0, 0)->text(), "14");
    EXPECT_FALSE(form->DecryptOnly->isChecked());
    EXPECT_TRUE(form->clientState().DecryptPassphrase.isEmpty());
    EXPECT_FALSE(paramsButtonDuringPause);
    EXPECT_FALSE(downloadButtonDuringPause);
    EXPECT_TRUE(form->GetHeadersButton->isEnabled());
    // The mark moves to the last article looked at, 15, and not to the last one kept, 14, so the
    // rejected ones are not tried again.
    EXPECT_EQ(form->HighWtrMark->text(), "15");
    EXPECT_FALSE(QFile::exists(programFolder() + "encrypt.txt"));

    // messageGrid() counts one higher than the table: article 14 is row 0 of StringGrid1 and cell
    // 1 here.
    form->messageGrid().StringGrid1SelectCell(1);
    // The text widget gives its line ends as a bare LF, so the article's CR LF is reduced before
    // comparing.
    EXPECT_EQ(form->Memo1->toPlainText().toStdString(),
              QString::fromStdString(forUser).replace("\r\n", "\n").toStdString());
}

// Every trial decryption and pause of the download, and every pause of the check after it, finds
// the buttons grey; no click or menu item starts anything, and the Params panel closed by the
// end of decrypt-only mode gives nothing back.
TEST_F(DecryptOnlyDownload, EveryStepOfTheDownloadAndTheCheckKeepsTheButtonsGrey)
{
    test::NntpTestServer server;
    test::NewsGroup group(kGroup);
    serveTwoForTheUser(server, group);
    {
        test::BusyProbe probe(*form, test::BusyProbe::Looks::Grey);
        QTest::mouseClick(form->GetHeadersButton, Qt::LeftButton);
        EXPECT_TRUE(probe.faults.isEmpty()) << probe.faults.join(QLatin1Char('\n')).toStdString();
        // One trial for each of the two articles at least. Without this an empty fault list could
        // just mean that nothing was probed.
        EXPECT_GE(probe.steps.count(QStringLiteral("gpg")), 2)
            << probe.steps.join(' ').toStdString();
        EXPECT_TRUE(probe.steps.contains(QStringLiteral("pause 3000")));
    }
    EXPECT_EQ(form->download().lastResult().found, 2);
    ASSERT_FALSE(form->DecryptOnly->isChecked());
    form->DisableMsgCheck->setChecked(false); // ticked with "Decrypt only"
    // While the message check is disabled the plan leaves its button unchanged, so unticking alone
    // does not bring it back; this call enables it.
    form->lifecycle().buttons().TempDisableBtns(false, false);
    ASSERT_TRUE(form->GetHeadersOnly->isEnabled());
    {
        test::BusyProbe probe(*form, test::BusyProbe::Looks::Grey);
        QTest::mouseClick(form->GetHeadersOnly, Qt::LeftButton);
        EXPECT_TRUE(probe.faults.isEmpty()) << probe.faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(probe.steps.isEmpty()) << "the check did not run";
    }
    EXPECT_FALSE(form->lifecycle().buttons().busy());
    EXPECT_TRUE(form->GetHeadersButton->isEnabled());
    EXPECT_TRUE(form->GetHeadersOnly->isEnabled());
}

// The progress bar is the one control of the window that a running download listens to.
TEST_F(DecryptOnlyDownload, AClickOnTheProgressBarStillCancelsTheDownload)
{
    test::NntpTestServer server;
    test::NewsGroup group(kGroup);
    serveTwoForTheUser(server, group);
    test::BusyProbe probe(*form, test::BusyProbe::Looks::Grey);
    // Clicks the bar after the first gpg step, while the download is still running inside the
    // mouse click below.
    probe.afterStep = [&](const QString& step) {
        if (step == QLatin1String("gpg"))
            QTest::mouseClick(form->ProgressBar, Qt::LeftButton);
    };
    QTest::mouseClick(form->GetHeadersButton, Qt::LeftButton);

    EXPECT_TRUE(probe.faults.isEmpty()) << probe.faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(form->download().lastResult().completed);
    // One step means that the second article was never tried.
    EXPECT_EQ(probe.steps.count(QStringLiteral("gpg")), 1) << probe.steps.join(' ').toStdString();
    // The request is used up by the download it stopped, so it cannot cancel the next one.
    EXPECT_FALSE(form->clientState().CancelRequested);
}

} // namespace
} // namespace vl
