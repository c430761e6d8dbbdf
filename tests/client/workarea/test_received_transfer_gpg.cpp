/*
 * Encrypts a text with gpg, wraps the armour the way a news path would, and sends it through
 * transferFromRecord and back into gpg. The decrypted text must equal the original, so the joined
 * lines are judged by gpg itself and not by an expected list. Encryption is symmetric, so the test
 * home needs no keys, only the same passphrase for both calls.
 */
#include "file_helpers.h"
#include "gpg_test_home.h"
#include "qt_printers.h"
#include "workarea/message_records.h"

#include <gtest/gtest.h>

namespace vl::test {
namespace {

// A real armoured message with a header line, every full line wrapped by a news path into a
// 40 and a 24 character piece, comes out of the transfer as a message gpg decrypts.
TEST(ReceivedTransferWithGpg, AWrappedMessageWithAHeaderStillDecrypts)
{
    GpgTestHome home(GpgTestHome::Keys::None);
    if (!home.ok())
        GTEST_SKIP() << home.error().toStdString();
    const QString passphrase = QStringLiteral("test passphrase 1");
    // 48 bytes repeated 8 times are 384 bytes, which fill at least eight base64 lines of 64. With
    // compression left on, the repeated text would shrink and leave few full lines to wrap.
    const QByteArray plain =
        QByteArray("a message that crossed the news on its way here\n").repeated(8);
    const QString plainPath = home.programFolder() + QStringLiteral("plain.txt");
    writeAll(plainPath, plain);
    const QByteArray armour =
        runTestGpg(home.home(),
                   {QStringLiteral("--symmetric"), QStringLiteral("--armor"),
                    QStringLiteral("--compress-algo"), QStringLiteral("none"),
                    QStringLiteral("--comment"), QStringLiteral("sent through the test"),
                    QStringLiteral("--output"), QStringLiteral("-"), plainPath},
                   passphrase);
    ASSERT_FALSE(armour.isEmpty());

    QStringList record{QStringLiteral("Download date: 01/02/2026 10:00:00"),
                       QStringLiteral("Msg#: 7")};
    int wrapped = 0;
    for (const QString& line : QString::fromLatin1(armour).split(QLatin1Char('\n'))) {
        // The counter is raised only for a line of 64 and is never 0 afterwards, so it does not
        // affect which branch is taken.
        if (line.size() == 64 && ++wrapped)
            record << line.left(40) << line.mid(40);
        else
            record << line;
    }
    ASSERT_GT(wrapped, 2);
    ASSERT_TRUE(record.at(3).startsWith(QStringLiteral("Comment: ")));

    const RecordTransfer transfer = transferFromRecord(MessageRecord::Received, record, 2);
    ASSERT_EQ(transfer.outcome, RecordTransfer::Transferred);
    EXPECT_EQ(transfer.lines.value(1), record.at(3)) << "the header stays on a line of its own";

    const QString transferred = home.programFolder() + QStringLiteral("work.asc");
    writeAll(transferred, transfer.lines.join(QLatin1Char('\n')).toLatin1() + '\n');
    const QByteArray decrypted = runTestGpg(
        home.home(),
        {QStringLiteral("--decrypt"), QStringLiteral("--output"), QStringLiteral("-"), transferred},
        passphrase);
    EXPECT_EQ(QString::fromUtf8(decrypted), QString::fromUtf8(plain));
}

} // namespace
} // namespace vl::test
