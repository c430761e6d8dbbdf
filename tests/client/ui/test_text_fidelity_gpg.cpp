// Real gpg on messages taken from the grid and from the Received Messages window: whatever their
// text's encoding, a good signature verifies as good and an encrypted message decrypts, because
// the bytes that reach gpg are the bytes the server sent.

#include "credential_store.h"
#include "file_helpers.h"
#include "gpg_test_home.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "news/downloaded_messages.h"
#include "pause.h"
#include "qt_printers.h"
#include "startup/program_folder.h"
#include "text_decoding.h"
#include "ui/gpg_operations_wiring.h"
#include "ui/gpg_startup.h"
#include "ui/main_window.h"
#include "ui/message_grid.h"
#include "ui/received_messages_window.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>
#include <memory>

namespace vl {
namespace {

using test::GpgTestHome;
using test::GpgTestKeys;

// The signed texts, as their writers' systems encoded them.
const QByteArray kUtf8Text = "Gr\xc3\xbc\xc3\x9f"
                             "e aus M\xc3\xbcnchen\n"
                             "Stra\xc3\x9f"
                             "e mit \xc3\x84rger, \xe2\x82\xac 5\n";
const QString kUtf8Shown = QString::fromUtf8(kUtf8Text).trimmed();
// "café £5", a no-break space before "net" and a line of Latin-1 letters that is no UTF-8.
const QByteArray kLatin1Text = "caf\xe9 \xa3"
                               "5\xa0net\n\xc0 la fa\xe7on de Z\xfcrich\n";
const QString kLatin1Shown = QString::fromLatin1(kLatin1Text).trimmed();

// Body lines as the server sends them: each followed by CR LF.
QByteArray withCrLf(const QByteArray& text)
{
    QByteArray body = text;
    body.replace("\n", "\r\n");
    return body;
}

// The memo's text as it holds it: the editor's plain-text query would make the no-break space a
// blank, and a signed text with one would no longer verify.
TEST(MemoText, KeepsEveryCharacterAndGivesLfLineBreaks)
{
    QPlainTextEdit memo;
    const QString text = QStringLiteral("caf\u00e9\u00a0\u00a35\n\nline\u2028break\n\ufeffend");
    memo.setPlainText(text);
    EXPECT_EQ(memoText(memo), QString(text).replace(QChar::LineSeparator, QLatin1Char('\n')));
    EXPECT_NE(memo.toPlainText(), memoText(memo));
}

class TextFidelity : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!home.ok())
            GTEST_SKIP() << home.error().toStdString();
        setProgramFolder(home.programFolder());
        previousPause = setPauseFunction([](int) {});
        test::writeAll(home.programFolder() + QStringLiteral("param.txt"),
                       "gnupghome=./GnuPG\r\nsavereceived=1\r\n");
        test::writeAll(
            home.programFolder() + QStringLiteral("vesperline.ini"),
            "[Form1]\r\nUsersPublicKeys_Text=Vesper User\r\nUserDefGpgPaths_Checked=True\r\n");
        form = std::make_unique<TForm1>(&store);
        form->setMessageBoxes({&box, nullptr});
        form->clientState().ActivatedOnce = true;
        ASSERT_TRUE(AcquireGpgKeys(*form, form->windowCalls()));
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        form.reset();
        if (previousPause)
            setPauseFunction(previousPause);
    }

    QString user() const { return GpgTestKeys::get()->key("user").fingerprint; }

    QByteArray gpgOn(const QByteArray& input, QStringList arguments)
    {
        const QString in = home.programFolder() + QStringLiteral("made.txt");
        test::writeAll(in, input);
        arguments << QStringLiteral("--output") << QStringLiteral("-") << in;
        const QByteArray out =
            test::runTestGpg(home.home(), arguments, QString::fromLatin1(test::kUserPassphrase));
        QFile::remove(in);
        return out;
    }
    QByteArray clearSigned(const QByteArray& text)
    {
        return gpgOn(text, {QStringLiteral("--local-user"), user(), QStringLiteral("--clearsign")});
    }
    QByteArray encryptedToUser(const QByteArray& text)
    {
        return gpgOn(text, {QStringLiteral("--armor"), QStringLiteral("--recipient"), user(),
                            QStringLiteral("--encrypt")});
    }

    void addRow(std::int64_t number, const QByteArray& body)
    {
        const std::string subject = "subject " + std::to_string(number);
        form->messageGrid().AddGridRow(number, QLatin1String(subject.c_str()),
                                       QLatin1String("date"));
        form->messageGrid().store().append(number, withCrLf(body));
    }
    void clickRow(int row)
    {
        QTableWidget* g = form->StringGrid1;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualItemRect(g->item(row - 1, 0)).center());
        QTest::qWait(20);
    }

    QString lastMessage() const
    {
        return box.answeredBoxes().isEmpty() ? QString() : box.answeredBoxes().constLast().message;
    }
    // Every box is answered by the hook: its one notice here.
    void verify()
    {
        box.setNextAnswer(MsgBxAnswerFirst);
        form->gpgOperations().VerifySignature1Click();
    }
    void decrypt()
    {
        box.setNextAnswer(MsgBxAnswerFirst, QString::fromLatin1(test::kUserPassphrase));
        form->gpgOperations().DecryptButtonClick();
    }
    QString workArea() const { return memoText(*form->Memo1); }

    GpgTestHome home;
    MemoryCredentialStore store;
    TMsgBxDlg1 box;
    std::unique_ptr<TForm1> form;
    PauseFunction previousPause;
};

TEST_F(TextFidelity, ClearSignedMessagesFromTheGridVerifyAsGoodInEitherEncoding)
{
    const QByteArray utf8 = clearSigned(kUtf8Text);
    const QByteArray latin1 = clearSigned(kLatin1Text);
    ASSERT_FALSE(utf8.isEmpty());
    ASSERT_FALSE(latin1.isEmpty());
    addRow(101, utf8);
    addRow(102, latin1);

    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        clickRow(row);
        EXPECT_TRUE(workArea().contains(row == 1 ? kUtf8Shown : kLatin1Shown))
            << workArea().toStdString();
        verify();
        EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("C>GOOD SIGNATURE")))
            << lastMessage().toStdString();
        EXPECT_TRUE(workArea().startsWith(row == 1 ? kUtf8Shown : kLatin1Shown))
            << "the framing is gone, the text as it was sent";
    }
}

// A text the user changed is no longer what was signed, and goes to gpg in UTF-8.
TEST_F(TextFidelity, AnEditedLatin1MessageIsNoLongerGood)
{
    addRow(101, clearSigned(kLatin1Text));
    clickRow(1);
    form->Memo1->setPlainText(
        workArea().replace(QStringLiteral("caf\u00e9"), QStringLiteral("cafe")));
    verify();
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("C>BAD SIGNATURE")))
        << lastMessage().toStdString();
}

// An encrypted message from the grid decrypts to its text; a clear-signed Latin-1 text inside
// it then verifies as good from the work area, as gpg wrote it.
TEST_F(TextFidelity, AnEncryptedMessageFromTheGridDecryptsAndItsSignedTextVerifies)
{
    const QByteArray signedLatin1 = clearSigned(kLatin1Text);
    const QByteArray encrypted = encryptedToUser(signedLatin1);
    ASSERT_FALSE(encrypted.isEmpty());
    addRow(7, encrypted);
    clickRow(1);
    decrypt();
    EXPECT_EQ(workArea(), QString::fromLatin1(signedLatin1).trimmed());
    verify();
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("C>GOOD SIGNATURE")))
        << lastMessage().toStdString();
}

// The Received Messages window shows every record of a file that holds UTF-8 and Latin-1 records
// as it was sent, and its transfer gives gpg an encrypted message, wrapped on its way, that
// decrypts; the signed texts inside verify as good.
TEST_F(TextFidelity, MessagesFromTheReceivedWindowDecryptAndVerify)
{
    DownloadedMessages messages;
    messages.append(31, withCrLf(kUtf8Text));
    messages.append(32, withCrLf(kLatin1Text));
    const QByteArray fromUtf8 = clearSigned(kUtf8Text);
    const QByteArray fromLatin1 = clearSigned(kLatin1Text);
    for (const QByteArray& signedText : {fromUtf8, fromLatin1}) {
        QByteArray wrapped;
        for (const QByteArray& line : encryptedToUser(signedText).split('\n'))
            wrapped += line.size() == 64 ? line.left(40) + "\n" + line.mid(40) + "\n" : line + "\n";
        messages.append(33, withCrLf(wrapped));
    }
    QByteArray file = "Download date: 01/02/2026 10:00:00\r\n";
    for (const QByteArray& line : messages.receivedLines())
        file += line + "\r\n";
    test::writeAll(home.programFolder() + QStringLiteral("System/ReceivedMsgs.txt"), file);

    TForm3 window(form->Memo1, &box);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString shown = memoText(*window.Memo1);
    EXPECT_TRUE(shown.contains(kUtf8Shown.section(QLatin1Char('\n'), 0, 0)));
    EXPECT_TRUE(shown.contains(kLatin1Shown.section(QLatin1Char('\n'), 0, 0)));
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));

    int transferred = 0;
    for (const QByteArray& signedText : {fromUtf8, fromLatin1}) {
        SCOPED_TRACE(transferred);
        if (!window.isVisible()) {
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        int begin = -1;
        for (int seen = 0, line = 0; line < window.Memo1->blockCount(); ++line) {
            if (window.Memo1->document()->findBlockByNumber(line).text().contains(
                    QStringLiteral("-----BEGIN PGP MESSAGE-----")) &&
                seen++ == transferred) {
                begin = line;
                break;
            }
        }
        ASSERT_GE(begin, 0);
        const QTextCursor at(window.Memo1->document()->findBlockByNumber(begin));
        QTest::mouseDClick(window.Memo1->viewport(), Qt::LeftButton, {},
                           window.Memo1->cursorRect(at).center());
        ASSERT_FALSE(window.isVisible()) << "the transfer closes the window";
        ASSERT_TRUE(workArea().startsWith(QStringLiteral("-----BEGIN PGP MESSAGE-----")));
        decrypt();
        EXPECT_EQ(workArea(), utf8OrLatin1(signedText).trimmed());
        verify();
        EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("C>GOOD SIGNATURE")))
            << lastMessage().toStdString();
        ++transferred;
    }
}

} // namespace
} // namespace vl
