/*
 * Checks how a PGP message in the work area becomes plain text, first in the helpers that work on
 * text alone, then with gpg run on the test keys. The gpg tests share one pattern: make a message,
 * queue the box answers with answers(), call decrypt(), then compare the boxes asked, the work
 * area and the files left behind. Answers have to be queued before decrypt(), since the boxes come
 * up while it runs. The lists of asked boxes and of pauses grow over a whole test, so later steps
 * count from an index taken beforehand or clear the list.
 */
#include "gpg/decryption.h"
#include "gpg_window_fixture.h"
#include "termination.h"
#include "ui/gpg_operations_wiring.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace vl {
namespace {

using test::kUserPassphrase;
using test::RecordingRunner;

QStringList lines(const char* text)
{
    // split() keeps empty parts, so the empty line that ends a header survives as an empty entry:
    // "a\n\nb" gives three entries, not two.
    return QString::fromUtf8(text).split(QLatin1Char('\n'));
}

TEST(HeaderReduction, KeepsFourKindsSortedWhereHeadersStood)
{
    // 300 characters, 9 of "Subject: " and 291 of filler, so the cut to 255 leaves 246 of the
    // filler. The same line stands again below the empty line, where it has to come out whole.
    const QString longSubject = QStringLiteral("Subject: ") + QString(291, QLatin1Char('s'));
    struct Case
    {
        const char* name;
        QStringList in;
        QStringList out;
    };
    // Whole lines are sorted, so Date comes before From, Subject and To. The limit of four counts
    // the empty line and the body too: dropping "X-A: 1" from the third case would leave "From:
    // a", the empty line and "body", only three, so the input comes back as it was. The second
    // case ends with exactly four and is reduced. Where no empty line ends the header, even "Foo",
    // which is no header of the four kinds, has to stay.
    const Case cases[] = {
        {"other headers dropped, the rest sorted",
         lines("From: a\nX-Mailer: b\nDate: c\nSubject: d\n\nbody"),
         lines("Date: c\nFrom: a\nSubject: d\n\nbody")},
        {"an empty line before a \"--_\" line does not end the header",
         lines("From: a\n\n--_part\nX-Foo: z\nSubject: s\n\nbody"),
         lines("From: a\nSubject: s\n\nbody")},
        {"fewer than four lines left: unchanged", lines("X-A: 1\nFrom: a\n\nbody"),
         lines("X-A: 1\nFrom: a\n\nbody")},
        {"itself a message: unchanged", lines("-----BEGIN PGP MESSAGE-----\nX-A: 1\n\nabc"),
         lines("-----BEGIN PGP MESSAGE-----\nX-A: 1\n\nabc")},
        {"a body line beginning \"To: \" stays in the body",
         lines("Subject: s\nDate: d\n\nTo: the body"),
         lines("Date: d\nSubject: s\n\nTo: the body")},
        {"without a header end no line is lost or doubled", lines("To: z\nFoo\nFrom: y\nDate: x"),
         lines("Date: x\nFoo\nFrom: y\nTo: z")},
        {"a long header line among the first four is cut to 255",
         QStringList{longSubject, QStringLiteral("From: a"), QString(), longSubject},
         QStringList{QStringLiteral("From: a"), longSubject.left(255), QString(), longSubject}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reduceHeaders(c.in), c.out) << c.name;
}

TEST(SymmetricMessage, RecognisedByTheMarkerOrByItsFirstPacket)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool symmetric;
    };
    // The rows with "jA0ECQMC" differ in the armour line: below it the first packet decides, while
    // the same characters alone prove nothing. The designed marker needs no armour around it. The
    // "Comment: x" row makes sure that the data is looked for after the empty line and not right
    // below the BEGIN line.
    const Case cases[] = {
        {"AES passphrase packet, old header", "-----BEGIN PGP MESSAGE-----\n\njA0ECQMCIP4B\n",
         true},
        {"passphrase packet, new header", "-----BEGIN PGP MESSAGE-----\nComment: x\n\nww0ECQMC\n",
         true},
        {"dash-escaped armour", "- -----BEGIN PGP MESSAGE-----\n\njA0ECQMCIP4B\n", true},
        {"the designed marker anywhere", "text jA0EAwMC more", true},
        {"public-key packet first", "-----BEGIN PGP MESSAGE-----\n\nhF4DAAAAAAAAAAASAQdA\n", false},
        {"no armour", "jA0ECQMC", false},
        {"not base64 after the header", "-----BEGIN PGP MESSAGE-----\n\n!!!!\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSymmetricMessage(QString::fromLatin1(c.text)), c.symmetric) << c.name;
}

// The CRC-24 of the armour's checksum line.
quint32 crc24(const QByteArray& data)
{
    quint32 crc = 0xB704CE;
    for (const char byte : data) {
        // The byte goes to bits 16 to 23, the top of the 24-bit register. Without the cast to
        // quint8, a byte from 0x80 up would be sign-extended where char is signed and would set
        // bits above the register.
        crc ^= quint32(quint8(byte)) << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            // Bit 24 is the one just shifted out of the register. The constant has that bit set
            // too, so the XOR clears it again and the value fits 24 bits before the next shift.
            if (crc & 0x1000000)
                crc ^= 0x1864CFB;
        }
    }
    return crc & 0xFFFFFF;
}

// Armours bytes that were changed after gpg had encrypted them. The checksum is computed over the
// changed bytes and therefore matches, so gpg gets past the armour and meets the change in the
// encrypted data itself.
QString armoured(const QByteArray& binary)
{
    QString text = QStringLiteral("-----BEGIN PGP MESSAGE-----\n\n");
    const QByteArray base64 = binary.toBase64();
    for (qsizetype i = 0; i < base64.size(); i += 64)
        text += QString::fromLatin1(base64.mid(i, 64)) + QLatin1Char('\n');
    const quint32 crc = crc24(binary);
    // Highest byte first; each cast keeps the low 8 bits of the shifted value. The array has no
    // terminating zero, hence the explicit length 3 below, and three bytes make exactly four
    // base64 characters without padding.
    const char bytes[] = {char(crc >> 16), char(crc >> 8), char(crc)};
    text += QLatin1Char('=') + QString::fromLatin1(QByteArray(bytes, 3).toBase64()) +
            QStringLiteral("\n-----END PGP MESSAGE-----");
    return text;
}

// Serves two purposes: decrypted as it is, it must come back unchanged, and with header removal
// on, it has a header to drop (X-Mailer) and two in the wrong order (From before Date). It ends
// without a line end, so a comparison with the work area is exact.
const char kPlain[] = "From: Alice <a@example.org>\nX-Mailer: mixer\nDate: Fri, 25 Dec 2026\n"
                      "Subject: greetings\n\nThe plain text, \u00e4 and all.";

// Runs the decryption through the main window: decrypt() replaces the whole work area and calls
// the button's handler, and workArea() reads what is there afterwards. A decryption that is
// refused or cancelled has to leave the message itself in place.
class DecryptionWithGpg : public test::GpgWindowTest
{
protected:
    // Set in the constructor because SetUp() reads it. The window has to be shown, as isVisible()
    // of the "Invalid Passphrase" label is false for as long as its window is hidden, and
    // invalidShownAtPause would then never hold true.
    DecryptionWithGpg() { showWindowAtSetUp = true; }
    void decrypt(const QString& text)
    {
        form->Memo1->setPlainText(text);
        form->gpgOperations().DecryptButtonClick();
    }
    QString workArea() const { return form->Memo1->toPlainText(); }
};

const QString kEnter = QStringLiteral("Enter Passphrase:");
const QString kRight = QLatin1String(kUserPassphrase);

TEST_F(DecryptionWithGpg, RightPassphraseWrongThenRightAndCancel)
{
    const QString message = encryptedTo(QString::fromUtf8(kPlain), "user");
    ASSERT_TRUE(message.startsWith(QLatin1String("-----BEGIN PGP MESSAGE-----")));
    // Made after the message is encrypted, so its command lines are those of the decryptions
    // below. expectNowhere() fails on an empty record, which keeps its check of the arguments from
    // passing with nothing looked at.
    RecordingRunner runner;

    answers({{MsgBxAnswerFirst, kRight}});
    decrypt(message);
    EXPECT_EQ(workArea(), QString::fromUtf8(kPlain)) << boxTexts().join("|").toStdString();
    EXPECT_EQ(boxTexts().mid(0, 1), QStringList{kEnter});
    EXPECT_TRUE(invalidShownAtPause.isEmpty());
    EXPECT_TRUE(form->StringGrid1->isEnabled());
    expectNoExchangeFiles();

    // A wrong passphrase right after the right one is refused, and asked again.
    answers({{MsgBxAnswerFirst, QStringLiteral("not it")}, {MsgBxAnswerFirst, kRight}});
    // asked() still holds the boxes of the earlier operations, so their count is the index of the
    // first box of the next one. answers() only moves them to another list and does not change the
    // count.
    const qsizetype before = asked().size();
    decrypt(message);
    EXPECT_EQ(boxTexts().mid(before, 2), (QStringList{kEnter, kEnter}));
    // One entry for both decryptions so far: the right passphrase causes no pause, the wrong one
    // causes one, with the label visible. The pause function set by the fixture records the 2000
    // ms and does not wait.
    EXPECT_EQ(invalidShownAtPause, QList<bool>{true});
    EXPECT_EQ(pauses, QList<int>{2000});
    EXPECT_EQ(workArea(), QString::fromUtf8(kPlain));
    expectNoExchangeFiles();

    // Cancel: nothing changes, nothing is left.
    answers({{MsgBxAnswerSecond, QString()}});
    const qsizetype beforeCancel = asked().size();
    decrypt(message);
    EXPECT_EQ(boxTexts().mid(beforeCancel, 1), QStringList{kEnter});
    EXPECT_EQ(workArea(), message);
    EXPECT_TRUE(form->StringGrid1->isEnabled());
    expectNoExchangeFiles();
    expectNowhere(kRight, runner);
    // TearDown() looks for the user's passphrase only, so the refused one has to be looked for
    // here.
    expectNowhere(QStringLiteral("not it"), runner);
}

TEST_F(DecryptionWithGpg, SessionPassphraseIsReusedAndOnceRefusedAskedFor)
{
    const QString message = encryptedTo(QString::fromUtf8(kPlain), "user");
    form->KeepPasswordSession1->setChecked(true);
    form->clientState().SessionPassphrase = kRight;
    // With no answers given, only the three cancels are queued. A prompt would therefore end the
    // operation and show up in asked(), instead of hanging the test.
    answers({});
    decrypt(message);
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_EQ(workArea(), QString::fromUtf8(kPlain));

    // A kept passphrase that is refused is tried once; then the typed one counts.
    RecordingRunner runner;
    form->clientState().SessionPassphrase = QStringLiteral("stale one");
    answers({{MsgBxAnswerFirst, kRight}});
    decrypt(message);
    EXPECT_EQ(boxTexts().mid(0, 1), QStringList{kEnter});
    // The one pause belongs to the kept passphrase; the typed one is right and adds none.
    EXPECT_EQ(invalidShownAtPause, QList<bool>{true});
    EXPECT_EQ(workArea(), QString::fromUtf8(kPlain));
    // Success with the typed passphrase does not overwrite the kept one.
    EXPECT_EQ(form->clientState().SessionPassphrase, QStringLiteral("stale one"));
    expectNowhere(kRight, runner);
    expectNowhere(QStringLiteral("stale one"), runner);
}

TEST_F(DecryptionWithGpg, AManipulatedMessageAndALeftoverPlaintextAreNeverShown)
{
    // A message whose encrypted data was changed: gpg writes the plain text it got, then tells
    // of the manipulation.
    const QByteArray binary =
        gpg({QStringLiteral("--always-trust"), QStringLiteral("--compress-algo"),
             QStringLiteral("none"), QStringLiteral("--recipient"), key("user").fingerprint,
             QStringLiteral("--encrypt")},
            QByteArray(4000, 'x') + "the end");
    ASSERT_GT(binary.size(), 100);
    QByteArray tampered = binary;
    // Flips the lowest bit of the 30th byte from the end. Compression is off, so the encrypted
    // data is more than 4000 bytes long and the byte lies well inside it, not in the key packet in
    // front. The size check above keeps the index from going below zero.
    tampered[tampered.size() - 30] = char(tampered[tampered.size() - 30] ^ 1);
    RecordingRunner runner;
    answers({{MsgBxAnswerFirst, kRight}});
    decrypt(armoured(tampered));
    ASSERT_GE(asked().size(), 2);
    EXPECT_EQ(asked()[0].message, kEnter);
    EXPECT_EQ(asked()[1].kind, MsgBxNotice);
    EXPECT_TRUE(asked()[1].message.contains(QLatin1String("manipulated")))
        << asked()[1].message.toStdString();
    EXPECT_TRUE(invalidShownAtPause.isEmpty()); // not taken for a wrong passphrase
    // gpg has already written plain text by the time it reports the change, so finding the message
    // still here shows that this output was not used.
    EXPECT_EQ(workArea(), armoured(tampered));
    expectNoExchangeFiles();

    // A plain text left from an earlier run is not taken for this one's, which gpg cannot
    // decrypt at all (no secret key): told once, not asked again.
    write(QStringLiteral("encrypt.txt"), "STALE PLAIN TEXT\r\n");
    const QString forOther = encryptedTo(QStringLiteral("for Bob"), "dotted");
    const qsizetype before = asked().size();
    answers({{MsgBxAnswerFirst, kRight}});
    decrypt(forOther);
    // Exactly two boxes, the prompt and the error. Had the failure been taken for a wrong
    // passphrase, a further prompt would have used one of the queued cancels and raised the count.
    ASSERT_EQ(boxTexts().size(), before + 2);
    EXPECT_EQ(boxTexts().at(before), kEnter);
    EXPECT_TRUE(boxTexts()
                    .at(before + 1)
                    .endsWith(QLatin1String("\ngpg: decryption failed: No secret key")));
    EXPECT_EQ(workArea(), forOther);
    expectNoExchangeFiles();
    expectNowhere(kRight, runner);
}

// gpg writes out what such a message holds and ends with exit code 0 without decrypting
// anything: the notice must not read like a success.
TEST_F(DecryptionWithGpg, AMessageThatIsNotEncryptedIsSaidToBeSo)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
    };
    const Case cases[] = {
        {"literal data", {QStringLiteral("--store")}},
        {"signed only",
         {QStringLiteral("--local-user"), key("twin1").fingerprint, QStringLiteral("--sign")}},
    };
    RecordingRunner runner;
    for (const Case& c : cases) {
        const QString message = QString::fromLatin1(
            gpg(QStringList{QStringLiteral("--armor")} + c.arguments, "the plain words\n"));
        ASSERT_TRUE(message.startsWith(QLatin1String("-----BEGIN PGP MESSAGE-----"))) << c.name;
        const qsizetype before = asked().size();
        answers({{MsgBxAnswerFirst, kRight}});
        decrypt(message);
        // filter() searches for "C*" as plain text, not as a pattern. It leaves out a passphrase
        // prompt, whether or not one came up, and the comparison demands that exactly one notice
        // remains.
        EXPECT_EQ(boxTexts().mid(before).filter(QStringLiteral("C*")),
                  QStringList{QLatin1String(kNotEncryptedText)})
            << c.name << ": " << boxTexts().mid(before).join('|').toStdString();
        EXPECT_EQ(workArea(), message) << c.name;
        EXPECT_TRUE(invalidShownAtPause.isEmpty()) << c.name;
        EXPECT_TRUE(form->StringGrid1->isEnabled()) << c.name;
        expectNoExchangeFiles();
    }
    expectNowhere(kRight, runner);
}

TEST_F(DecryptionWithGpg, SymmetricMessagesOfBothKindsAskForTheirOwnPassphrase)
{
    const QString phrase = QStringLiteral("sym phrase 9");
    // The user's right passphrase is kept for the session on purpose: the prompts expected below
    // show that it is not tried on a symmetric message.
    form->KeepPasswordSession1->setChecked(true);
    form->clientState().SessionPassphrase = kRight; // never used for these
    const QStringList ciphers{QStringLiteral("AES256"), QStringLiteral("CAST5")};
    RecordingRunner runner;
    for (const QString& cipher : ciphers) {
        const QString message = QString::fromLatin1(
            gpg({QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
                 QStringLiteral("--passphrase"), phrase, QStringLiteral("--cipher-algo"), cipher,
                 QStringLiteral("--armor"), QStringLiteral("--symmetric")},
                "symmetric text\n"));
        ASSERT_FALSE(message.isEmpty()) << cipher.toStdString();
        // AES has no designed marker: its first packet tells.
        EXPECT_EQ(message.contains(QLatin1String("jA0EA")), cipher == QLatin1String("CAST5"));
        const qsizetype before = asked().size();
        // Without this the second cipher's round would find two entries and fail the comparison
        // with a single true.
        invalidShownAtPause.clear();
        answers({{MsgBxAnswerFirst, QStringLiteral("wrong")}, {MsgBxAnswerFirst, phrase}});
        decrypt(message);
        ASSERT_GE(asked().size(), before + 2) << cipher.toStdString();
        for (qsizetype i = before; i < before + 2; ++i) {
            const AskedBox one = asked().at(i);
            EXPECT_EQ(one.message, QStringLiteral("Enter Symmetrical Passphrase:"));
            EXPECT_EQ(one.firstCaption, QStringLiteral("Decrypt"));
            EXPECT_EQ(one.secondCaption, QStringLiteral("Cancel"));
        }
        EXPECT_EQ(invalidShownAtPause, QList<bool>{true}) << cipher.toStdString();
        // gpg was given the text with a line end after it; the work area shows it without.
        EXPECT_EQ(workArea(), QStringLiteral("symmetric text")) << cipher.toStdString();
        expectNoExchangeFiles();
    }
    expectNowhere(phrase, runner);
}

TEST_F(DecryptionWithGpg, VersionAndStarLinesStayOutOfTheCiphertextAndInTheWorkArea)
{
    QString message = encryptedTo(QStringLiteral("with noise"), "user");
    message.replace(QLatin1String("-----BEGIN PGP MESSAGE-----\n"),
                    QLatin1String("-----BEGIN PGP MESSAGE-----\nVersion: GnuPG v1.4.23\n"));
    message.prepend(QStringLiteral("** remailer note **\n"));
    // Declared before the runner, whose callback writes to it by reference, so it outlives the
    // callback.
    QByteArray handed;
    RecordingRunner runner;
    runner.onRun = [&](const ProcessRequest& request) {
        if (request.arguments.contains(QLatin1String("--decrypt-files")))
            handed = test::readAll(home.programFolder() + QStringLiteral("encrypt.txt.gpg"));
    };
    // The wrong passphrase makes gpg run once, which is when the callback can read the file handed
    // to it. The cancel then ends the operation without a plain text, so the work area can still
    // be compared with the full message.
    answers({{MsgBxAnswerFirst, QStringLiteral("wrong")}, {MsgBxAnswerSecond, QString()}});
    decrypt(message);
    EXPECT_FALSE(handed.isEmpty());
    EXPECT_FALSE(handed.contains("Version"));
    EXPECT_FALSE(handed.contains("**"));
    // With the Version line gone, the BEGIN line is followed directly by the empty line that ends
    // the armour header. The file has CR LF line ends, though the work area has LF.
    EXPECT_TRUE(handed.contains("-----BEGIN PGP MESSAGE-----\r\n\r\n"));
    EXPECT_EQ(workArea(), message); // until the plain text replaces it

    answers({{MsgBxAnswerFirst, kRight}});
    decrypt(message);
    EXPECT_EQ(workArea(), QStringLiteral("with noise"));
}

TEST_F(DecryptionWithGpg, DashEscapedMessageInAClearSignedTextAnsweredNo)
{
    const QString inner = encryptedTo(QStringLiteral("inner text"), "user");
    // Clear-signing puts "- " in front of lines that begin with a dash, which turns the inner
    // BEGIN line into the escaped form checked below.
    QString outer = QString::fromLatin1(gpg(
        {QStringLiteral("--local-user"), key("twin1").fingerprint, QStringLiteral("--clearsign")},
        inner.toUtf8()));
    ASSERT_TRUE(outer.contains(QLatin1String("- -----BEGIN PGP MESSAGE-----")));
    outer.chop(outer.endsWith(QLatin1Char('\n')) ? 1 : 0);
    // The first answer is "No" to checking the signature, the second cancels the passphrase prompt
    // that follows.
    answers({{MsgBxAnswerSecond, QString()}, {MsgBxAnswerSecond, QString()}});
    decrypt(outer);
    ASSERT_GE(asked().size(), 2);
    EXPECT_EQ(asked()[0].message, QStringLiteral("C>Do you want to check the clear signature?"));
    EXPECT_EQ(asked()[0].firstCaption, QStringLiteral("Yes"));
    EXPECT_EQ(asked()[1].message, kEnter);
    // Cancelled at the prompt: the armour lines are still escaped, as gpg has not run.
    EXPECT_EQ(workArea(), outer);

    answers({{MsgBxAnswerSecond, QString()}, {MsgBxAnswerFirst, kRight}});
    decrypt(outer);
    EXPECT_EQ(workArea(), QStringLiteral("inner text"));

    // Answered "Yes", the signature is checked instead.
    const qsizetype before = asked().size();
    answers({{MsgBxAnswerFirst, QString()}, {MsgBxAnswerFirst, QString()}});
    decrypt(outer);
    // value() gives an empty string when there is no such box, so a missing box fails the check
    // instead of reading past the end of the list.
    EXPECT_TRUE(boxTexts().value(before + 1).startsWith(QLatin1String("C>GOOD SIGNATURE\n")));

    // Nothing to decrypt in a clear-signed text without a message.
    const QString plainSigned = QString::fromLatin1(gpg(
        {QStringLiteral("--local-user"), key("twin1").fingerprint, QStringLiteral("--clearsign")},
        "just signed\n"));
    const qsizetype beforeNo = asked().size();
    answers({{MsgBxAnswerSecond, QString()}});
    decrypt(plainSigned);
    EXPECT_EQ(boxTexts().value(beforeNo + 1),
              QStringLiteral("C*No PGP message in window to decrypt!"));
    expectNoExchangeFiles();
}

TEST_F(DecryptionWithGpg, RemoveHeadersAndTheSignatureLineOfPostverify)
{
    const QString message = QString::fromLatin1(gpg(
        {QStringLiteral("--always-trust"), QStringLiteral("--armor"),
         QStringLiteral("--local-user"), key("twin1").fingerprint, QStringLiteral("--recipient"),
         key("user").fingerprint, QStringLiteral("--sign"), QStringLiteral("--encrypt")},
        QByteArray(kPlain)));
    form->RemoveHeaders1->setChecked(true);
    form->paramSettings().PostVerifyOn = true;
    answers({{MsgBxAnswerFirst, kRight}, {MsgBxAnswerFirst, QString()}});
    decrypt(message);
    ASSERT_GE(asked().size(), 2);
    const QString notice = asked()[1].message;
    EXPECT_TRUE(notice.startsWith(QLatin1String("C>gpg: Good signature from \"Twin Name")))
        << notice.toStdString();
    // The headers come out reduced and sorted, then the body, an empty line and the text of the
    // notice. mid(2) takes off the leading "C>", which belongs to the box, so the added line
    // begins with "gpg: Good signature".
    EXPECT_EQ(workArea(), QStringLiteral("Date: Fri, 25 Dec 2026\nFrom: Alice <a@example.org>\n"
                                         "Subject: greetings\n\nThe plain text, \u00e4 and all."
                                         "\n\n") +
                              notice.mid(2));
}

TEST_F(DecryptionWithGpg, AskedToEndNoBoxWaitsAndNoFileStays)
{
    const QString message = encryptedTo(QStringLiteral("for me"), "user");
    RecordingRunner runner;
    // The request to end arrives in the middle of the operation, after the passphrase was given.
    // The check of the arguments ties it to the decrypting run, so another gpg run cannot set it
    // off early.
    runner.onRun = [](const ProcessRequest& request) {
        if (request.arguments.contains(QLatin1String("--decrypt-files")))
            requestTermination();
    };
    answers({{MsgBxAnswerFirst, kRight}});
    decrypt(message);
    EXPECT_EQ(boxTexts(), QStringList{kEnter}); // no error box after the ended run
    expectNoExchangeFiles();

    // Already asked to end: nothing is asked at all.
    answers({{MsgBxAnswerFirst, kRight}});
    decrypt(message);
    EXPECT_EQ(boxTexts(), QStringList{kEnter});
    // The request is not part of the fixture and would carry over to the tests that follow. The
    // checks above are EXPECTs, which go on after a failure, so this line is still reached.
    clearTerminationRequest();
}

TEST_F(DecryptionWithGpg, TextWithoutAMessageIsRefused)
{
    // The notice is answered by one of the queued cancels.
    answers({});
    decrypt(QStringLiteral("just some words"));
    EXPECT_EQ(boxTexts().value(0), QStringLiteral("C*No PGP message in window to decrypt!"));
    EXPECT_EQ(workArea(), QStringLiteral("just some words"));
}

} // namespace
} // namespace vl
