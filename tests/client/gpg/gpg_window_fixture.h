#pragma once

#include "credential_store.h"
#include "file_helpers.h"
#include "gpg/gpg_locator.h"
#include "gpg/passphrases.h"
#include "gpg_test_home.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "pause.h"
#include "process/process_runner.h"
#include "qt_printers.h"
#include "recording_runner.h"
#include "startup/program_folder.h"
#include "ui/gpg_startup.h"
#include "ui/main_window.h"

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace vl::test {

// Every message of Qt's log while it lives (the program's log on standard error).
class RecordingLog
{
public:
    RecordingLog()
    {
        records() = {};
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                              const QString& text) { records().append(text); });
    }
    ~RecordingLog() { qInstallMessageHandler(previous_); }
    static QStringList& records()
    {
        static QStringList messages;
        return messages;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

// The main window on a throwaway program folder whose GnuPG home holds the test keys, with the
// user's key "Vesper User" found; boxes are answered by the modal box's hook.
class GpgWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!home.ok())
            GTEST_SKIP() << home.error().toStdString();
        log = std::make_unique<RecordingLog>();
        allRuns = std::make_unique<RecordingRunner>();
        setProgramFolder(home.programFolder());
        write(QStringLiteral("param.txt"), "gnupghome=./GnuPG\r\n");
        write(QStringLiteral("vesperline.ini"), "[Form1]\r\nUsersPublicKeys_Text=Vesper User\r\n"
                                                "UserDefGpgPaths_Checked=True\r\n");
        previousPause = setPauseFunction([this](int ms) {
            pauses.append(ms);
            if (form)
                invalidShownAtPause.append(form->InvalidPph->isVisible());
            if (onPause)
                onPause();
        });
        form = std::make_unique<TForm1>(&store);
        form->setMessageBoxes({&box, nullptr});
        form->windowCalls().tempDisableBtns = [this](bool keep, bool disable) {
            buttonCalls.append(QStringLiteral("%1 %2").arg(keep).arg(disable));
        };
        if (showWindowAtSetUp)
            form->show();
        if (!listKeysAtSetUp)
            return;
        ASSERT_TRUE(AcquireGpgKeys(*form, form->windowCalls()));
        ASSERT_FALSE(form->gpgOptions().UserKeyFingerprint.isEmpty());
    }
    // After every test: the user's passphrase is nowhere in P, in no child's arguments, the
    // environment or the log.
    void TearDown() override
    {
        if (allRuns && form && !IsSkipped())
            expectNowhere(QLatin1String(kUserPassphrase), *allRuns);
        allRuns.reset();
        setPauseFunction(previousPause);
        log.reset();
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        writeAll(home.programFolder() + name, bytes);
    }
    bool exists(const QString& name) const { return QFile::exists(home.programFolder() + name); }
    // None of the files the operations exchange with gpg is left in P.
    void expectNoExchangeFiles() const
    {
        for (const QString& name : operationFileNames())
            EXPECT_FALSE(exists(name)) << name.toStdString();
    }
    static const TestKey& key(const char* label) { return GpgTestKeys::get()->key(label); }

    // gpg on the test home with the input on standard input; its standard output.
    QByteArray gpg(const QStringList& arguments, const QByteArray& input = {})
    {
        return test::gpgWithInput(home.home(), arguments, input);
    }
    // The text encrypted to a key of the home, armoured.
    QString encryptedTo(const QString& text, const char* label)
    {
        return QString::fromLatin1(gpg({QStringLiteral("--always-trust"), QStringLiteral("--armor"),
                                        QStringLiteral("--recipient"), key(label).fingerprint,
                                        QStringLiteral("--encrypt")},
                                       text.toUtf8()));
    }

    // The answers for the boxes of the next operation, then cancels, so that an unexpected box
    // ends the operation instead of waiting. Each call starts a fresh box, so no answer is left
    // over for the operation after.
    void answers(const QList<std::pair<int, QString>>& given)
    {
        if (answering)
            earlier += answering->answeredBoxes();
        answering = std::make_unique<TMsgBxDlg1>();
        form->setMessageBoxes({answering.get(), nullptr});
        for (const auto& [answer, text] : given)
            answering->setNextAnswer(answer, text);
        for (int i = 0; i < 3; ++i)
            answering->setNextAnswer(MsgBxAnswerSecond);
    }
    // The boxes answered so far, in order.
    QList<AskedBox> asked() const
    {
        QList<AskedBox> all = box.answeredBoxes() + earlier;
        if (answering)
            all += answering->answeredBoxes();
        return all;
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const AskedBox& one : asked())
            texts.append(one.message);
        return texts;
    }

    // No file below P, no child's argument list, the environment and the log hold the
    // passphrase.
    void expectNowhere(const QString& passphrase, const RecordingRunner& runner)
    {
        const QByteArray bytes = passphrase.toUtf8();
        QDirIterator it(home.programFolder(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            ++files;
            EXPECT_FALSE(f.readAll().contains(bytes)) << it.filePath().toStdString();
        }
        EXPECT_GT(files, 5);
        EXPECT_FALSE(runner.commandLines.isEmpty());
        for (const QStringList& command : runner.commandLines) {
            for (const QString& argument : command)
                EXPECT_FALSE(argument.contains(passphrase)) << command.join(' ').toStdString();
        }
        for (const QString& variable : QProcessEnvironment::systemEnvironment().toStringList())
            EXPECT_FALSE(variable.contains(passphrase));
        for (const QString& message : RecordingLog::records())
            EXPECT_FALSE(message.contains(passphrase)) << message.toStdString();
    }

    // Tests of a failing key listing list the keys themselves.
    bool listKeysAtSetUp = true;
    bool showWindowAtSetUp = false;
    GpgTestHome home;
    std::unique_ptr<RecordingLog> log;
    std::unique_ptr<RecordingRunner> allRuns; // every child of the test
    MemoryCredentialStore store;
    TMsgBxDlg1 box;
    std::unique_ptr<TMsgBxDlg1> answering;
    QList<AskedBox> earlier;
    std::unique_ptr<TForm1> form;
    QList<int> pauses;
    // At each pause: whether "Invalid Passphrase" was shown.
    QList<bool> invalidShownAtPause;
    std::function<void()> onPause;
    PauseFunction previousPause;
    QStringList buttonCalls;
};

} // namespace vl::test
