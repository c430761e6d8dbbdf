/*
 * Checks that the program folder holds the programs, helper tools and configuration files; the
 * loop goes on after a miss, so one run names every missing path.
 */
#include "test_paths.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(ProgramFolder, HoldsBothProgramsAndTheTemplate)
{
    const QString folder = QStringLiteral(VL_PROGRAM_FOLDER "/");
    for (const char* f : {"vesperline", "Mixmaster/pingrove", "GnuPG/gpg", "Stunnel/stunnel",
                          "Stunnel/rec-nntps.cfg", "Mixmaster/mix.cfg", "Mixmaster/Wget/wget",
                          "Mixmaster/sendmail/sendmail.ini"})
        EXPECT_TRUE(QFile::exists(folder + QLatin1String(f))) << f;
}
