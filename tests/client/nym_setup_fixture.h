#pragma once

// A throwaway program folder for the nym set-up: real gpg with the test keys (the key "twin1"
// plays the nym server, its public key in System/trustedkey.asc), the Mixmaster and mail-sender
// stand-ins recording what they are given, and a mint header template with the placeholder.

#include "file_helpers.h"
#include "gpg_test_home.h"
#include "mixmaster/mixmaster.h"
#include "pause.h"
#include "startup/program_folder.h"
#include "test_paths.h"
#include "wizard/nym_setup_wizard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace vl::test {

class NymSetupFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!home.ok())
            GTEST_SKIP() << home.error().toStdString();
        keys = GpgTestKeys::get();
        ASSERT_NE(keys, nullptr);
        p = home.programFolder();
        setProgramFolder(p);
        previousPause = setPauseFunction([](int) {});
        for (const char* folder : {"Mixmaster/sendmail", "System"})
            ASSERT_TRUE(QDir().mkpath(p + QLatin1String(folder)));
        ASSERT_TRUE(QFile::link(QStringLiteral(VL_STANDINS_DIR "/mix"), mixProgram()));
        ASSERT_TRUE(QFile::link(QStringLiteral(VL_STANDINS_DIR "/sendmail"), sendmailProgram()));
        writeAll(mixCfgPath(), "SENDMAIL " + QFile::encodeName(sendmailProgram()) + "\r\n");
        writeAll(sendmailIniPath(), "[sendmail]\r\nsmtp_server=127.0.0.1\r\nsmtp_port=25\r\n");
        writeAll(p + "System/MintHeaders.txt",
                 "From: your-nym-name-here\nReply-To: your-nym-name-here@nym.example\n");
        // The nym server's key as the client is given it; its secret stays in the test home only
        // so that a test can read what was sent.
        writeAll(p + "System/trustedkey.asc",
                 runTestGpg(home.home(),
                            {QStringLiteral("--armor"), QStringLiteral("--export"), serverKey()}));
        record = p.chopped(1) + QStringLiteral(".record");
        qputenv("VL_STANDIN_RECORD", QFile::encodeName(record));
        settings.nymServerDomain = QStringLiteral("nym.example");
        settings.nymConfigAddress = QStringLiteral("config@nym.example");
        settings.keyLength =
            QStringLiteral("1024"); // the designed 4096 bits have a test of their own
        settings.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
    }
    void TearDown() override
    {
        qunsetenv("VL_STANDIN_RECORD");
        qunsetenv("VL_MIX_MODE");
        QFile::remove(record);
        setPauseFunction(previousPause);
    }

    QString serverKey() const { return keys->key("twin1").fingerprint; }

    GpgTestHome home;
    const GpgTestKeys* keys = nullptr;
    QString p;
    QString record; // beside P, so that a scan of P does not find what the stand-ins were given
    PauseFunction previousPause;
    NymWizardSettings settings;
};

} // namespace vl::test
