#pragma once

// Program folders for the tests of the mint and the send.

#include "file_helpers.h"
#include "gpg_test_home.h"
#include "mixmaster/mixmaster.h"
#include "nym_server_key.h"
#include "startup/program_folder.h"
#include "test_paths.h"

#include <QDir>
#include <QFile>

namespace vl::test {

// Mixmaster and its mail sender in the program folder are the stand-ins, and mix.cfg points at
// the mail sender.
inline void installMixStandIns()
{
    QDir().mkpath(mixFolder() + QStringLiteral("sendmail"));
    QFile::link(QStringLiteral(VL_STANDINS_DIR "/mix"), mixProgram());
    QFile::link(QStringLiteral(VL_STANDINS_DIR "/sendmail"), sendmailProgram());
    writeAll(mixCfgPath(), "SENDMAIL x\r\nCHAIN *,*\r\n");
    ASSERT_TRUE(FixMixCfgSendmail());
}

// The program folder of a nym's client: the test keys, the nym server's key as the trusted key
// (and in the ring), the stand-ins of Mixmaster.
struct NymClientFolder
{
    // Empty when the folder is ready; else why the test cannot run here.
    QString prepare()
    {
        if (!home.ok())
            return home.error();
        server = NymServer::get();
        if (!server)
            return QStringLiteral("the nym server's key could not be made");
        P = home.programFolder();
        setProgramFolder(P);
        user = GpgTestKeys::get()->key("user").fingerprint;
        if (!server->introduce(home, user))
            return QStringLiteral("the nym server and the client could not exchange keys");
        installMixStandIns();
        return {};
    }

    GpgTestHome home;
    const NymServer* server = nullptr;
    QString P;    // ends in "/"
    QString user; // the user's key's fingerprint
};

} // namespace vl::test
