#pragma once

// A throwaway program folder for the nym set-up: a nym client's folder (real gpg with the test
// keys, the nym server's key as the trusted key, the Mixmaster and mail-sender stand-ins, which
// record what they are given) and a mint header template with the placeholder.

#include "file_helpers.h"
#include "mixmaster/mint_folder.h"
#include "pause.h"
#include "wizard/nym_setup_wizard.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vl::test {

class NymSetupFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = folder.prepare(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        p = folder.P;
        previousPause = setPauseFunction([](int) {});
        writeAll(sendmailIniPath(), "[sendmail]\r\nsmtp_server=127.0.0.1\r\nsmtp_port=25\r\n");
        writeAll(p + "System/MintHeaders.txt",
                 "From: your-nym-name-here\nReply-To: your-nym-name-here@nym.example\n");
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
        if (previousPause)
            setPauseFunction(previousPause);
    }

    QString serverKey() const { return folder.server->fingerprint(); }

    NymClientFolder folder;
    QString p;      // the program folder, ending in "/"
    QString record; // beside P, so that a scan of P does not find what the stand-ins were given
    PauseFunction previousPause;
    NymWizardSettings settings;
};

} // namespace vl::test
