/*
 * Drives key listing, the session passphrase prompt and decryption while gpg or gpgconf
 * misbehaves, and checks what the user is told. A test writes a shell script in place of the
 * program, queues answers for the coming message boxes, makes the call and compares the box texts.
 * Those texts pile up over a test, so the checks count on from earlier boxes. Where a passphrase
 * is given, a RecordingRunner is set up first and its command lines are searched afterwards.
 */
#include "gpg/passphrases.h"
#include "gpg_window_fixture.h"
#include "ui/gpg_operations_wiring.h"
#include "ui/passphrase_panel.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace vl {
namespace {

using test::kUserPassphrase;
using test::RecordingRunner;

const QString kRight = QLatin1String(kUserPassphrase);
const QString kSessionPrompt = QStringLiteral("Session passphrase for key 'Vesper User':");

// gpg and gpgconf replaced by small scripts in the program folder.
class GpgFaults : public test::GpgWindowTest
{
protected:
    void TearDown() override
    {
        // PATH belongs to the whole process, so a narrowed one would reach the tests that follow.
        // An empty savedPath means searchOnly was not called.
        if (!savedPath.isEmpty())
            qputenv("PATH", savedPath);
        test::GpgWindowTest::TearDown();
    }
    void script(const QString& name, const QByteArray& body)
    {
        const QString path = home.home() + QLatin1Char('/') + name;
        // Removing first makes a new file: if the name is a link, writing through it would
        // overwrite the program it points to. The execute bit below lets the script be started by
        // its path.
        QFile::remove(path);
        test::writeAll(path, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    }
    // Searches the current PATH, so call it before searchOnly narrows that. The result goes into a
    // script body as the program to exec.
    static QByteArray realGpg()
    {
        return QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("gpg")));
    }
    // Only the given folder is searched for programs.
    void searchOnly(const QString& folder)
    {
        // Call this once per test: a second call would save the narrowed PATH, and TearDown would
        // restore that.
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(folder));
    }
    bool gpgRan(const RecordingRunner& runner) const
    {
        for (const QStringList& command : runner.commandLines) {
            if (command.first() == home.home() + QStringLiteral("/gpg"))
                return true;
        }
        return false;
    }
    void askSession() { form->passphraseControls().AskSessionPassphrase(); }

    QByteArray savedPath;
};

class KeyListingFaults : public GpgFaults
{
protected:
    void SetUp() override
    {
        listKeysAtSetUp = false;
        GpgFaults::SetUp();
    }
};

TEST_F(KeyListingFaults, GpgsOwnErrorIsShownNotAMissingKey)
{
    struct Case
    {
        const char* name;
        QByteArray body;
        QString shown;
    };
    const Case cases[] = {
        {"exits with an error",
         "echo 'gpg: keydb_search_first failed: Broken keybox' >&2\nexit 2\n",
         "gpg: keydb_search_first failed: Broken keybox"},
        {"prints something that is no listing", "echo 'Segmentation fault in libfoo'\nexit 0\n",
         "Segmentation fault in libfoo"},
        {"exits with an error and says nothing", "exit 2\n", "GnuPG ended with exit code 2."},
    };
    for (const Case& c : cases) {
        script(QStringLiteral("gpg"), c.body);
        // The case before left this true, so without the reset the check below would prove
        // nothing.
        form->clientState().StartupFailed = false;
        answers({{MsgBxAnswerFirst, QString()}});
        // The number of boxes so far is the start index below, so the comparison sees this case's
        // boxes alone and fails on a second one.
        const qsizetype before = asked().size();
        EXPECT_FALSE(AcquireGpgKeys(*form, form->windowCalls())) << c.name;
        EXPECT_EQ(boxTexts().mid(before), QStringList{c.shown}) << c.name;
        EXPECT_TRUE(form->clientState().StartupFailed) << c.name;
        EXPECT_TRUE(form->gpgOptions().UserKeyFound.isEmpty()) << c.name;
    }
    // gpg's own notes beside a good listing are no fault.
    script(QStringLiteral("gpg"),
           "echo 'gpg: WARNING: unsafe permissions' >&2\nexec " + realGpg() + " \"$@\"\n");
    // No answer is queued because no box may come. The last case left UserKeyFound empty, so the
    // key found below comes from this run.
    answers({});
    const qsizetype before = asked().size();
    EXPECT_TRUE(AcquireGpgKeys(*form, form->windowCalls()));
    EXPECT_EQ(asked().size(), before);
    EXPECT_FALSE(form->gpgOptions().UserKeyFound.isEmpty());
}

TEST_F(GpgFaults, APassphraseRunWithoutAnAgentIsToldOnceNotAskedForEver)
{
    // The keys were listed with the agent; now gpg may not start one, and none runs.
    script(QStringLiteral("gpg"), "exec " + realGpg() + " --no-autostart \"$@\"\n");
    // An agent left from the listing would still serve a gpg that may not start one. execute waits
    // for gpgconf to end before the prompt is tried.
    QProcess::execute(QStringLiteral("gpgconf"),
                      {QStringLiteral("--homedir"), home.home(), QStringLiteral("--kill"),
                       QStringLiteral("gpg-agent")});
    RecordingRunner runner;
    answers({{MsgBxAnswerFirst, kRight}, {MsgBxAnswerFirst, QString()}});
    askSession();
    // Prompt and error make two boxes; a repeated prompt would add a third. A mismatch ends the
    // test here because the next lines index into the list.
    ASSERT_EQ(boxTexts().size(), 2);
    EXPECT_EQ(boxTexts().at(0), kSessionPrompt);
    EXPECT_TRUE(boxTexts().at(1).contains(QLatin1String("No agent running")))
        << boxTexts().at(1).toStdString();
    EXPECT_TRUE(pauses.isEmpty()); // no "Invalid Passphrase"
    EXPECT_TRUE(form->clientState().SessionPassphrase.isEmpty());
    EXPECT_FALSE(form->KeepPasswordSession1->isChecked());

    // The decryption, too, tells gpg's reason once.
    form->Memo1->setPlainText(encryptedTo(QStringLiteral("for me"), "user"));
    answers({{MsgBxAnswerFirst, kRight}, {MsgBxAnswerFirst, QString()}});
    form->gpgOperations().DecryptButtonClick();
    // Boxes 0 and 1 came from the session prompt, so the decryption's prompt and error are 2 and
    // 3.
    ASSERT_EQ(boxTexts().size(), 4);
    EXPECT_EQ(boxTexts().at(2), QStringLiteral("Enter Passphrase:"));
    EXPECT_TRUE(boxTexts().at(3).startsWith(QLatin1String("gpg: ")));
    EXPECT_TRUE(pauses.isEmpty());
    expectNowhere(kRight, runner);
}

TEST_F(GpgFaults, WithoutAWorkingCacheFlushNoPassphraseIsHandedToGpg)
{
    // This gpg works and would take the right passphrase, so the refusals below must come from the
    // gpgconf step.
    script(QStringLiteral("gpg"), "exec " + realGpg() + " \"$@\"\n");
    const QString notice = QLatin1String(kAgentFlushFailedText);
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QString reason;
    };
    const QString empty = home.programFolder() + QStringLiteral("System");
    // The order counts: the second case leaves its gpgconf script in the home folder, so the
    // missing gpgconf has to come first. PATH stays narrowed in the second case.
    const Case cases[] = {
        {"gpgconf missing", [&] { searchOnly(empty); }, QStringLiteral("gpgconf cannot be run.")},
        {"gpgconf failing",
         [&] {
             script(QStringLiteral("gpgconf"),
                    "echo 'gpgconf: error reloading gpg-agent: No such file' >&2\nexit 1\n");
         },
         QStringLiteral("gpgconf: error reloading gpg-agent: No such file")},
    };
    for (const Case& c : cases) {
        c.arrange();
        RecordingRunner runner;
        const PassphraseTest test =
            TestSavePrimPW(clientGpgSettings(form->gpgOptions()),
                           localUserArgument(form->gpgOptions()), kRight, home.programFolder());
        EXPECT_FALSE(test.accepted) << c.name;
        EXPECT_EQ(test.error, notice + c.reason) << c.name;
        EXPECT_FALSE(gpgRan(runner)) << c.name;

        answers({{MsgBxAnswerFirst, kRight}, {MsgBxAnswerFirst, QString()}});
        const qsizetype before = asked().size();
        askSession();
        EXPECT_EQ(boxTexts().mid(before), (QStringList{kSessionPrompt, notice + c.reason}))
            << c.name;
        EXPECT_FALSE(form->KeepPasswordSession1->isChecked()) << c.name;
        EXPECT_FALSE(gpgRan(runner)) << c.name;
        expectNowhere(kRight, runner);
    }
}

} // namespace
} // namespace vl
