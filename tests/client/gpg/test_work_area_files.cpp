#include "gpg/exchange_run.h"
#include "gpg/work_area_files.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

// The work area's lines go to gpg each followed by CR LF: in UTF-8, or, while the text stands
// exactly as it was read from Latin-1 bytes, in those bytes again.
TEST(WorkAreaFileBytes, ALatin1TextGoesBackAsItCameAndAnyOtherInUtf8)
{
    const QString read = exchangeText("caf\xe9 \xa3"
                                      "5\xa0\r\nZ\xfcrich\r\n");
    EXPECT_EQ(read, QStringLiteral("caf\u00e9 \u00a35\u00a0\nZ\u00fcrich"));
    EXPECT_EQ(workAreaFileBytes(read), "caf\xe9 \xa3"
                                       "5\xa0\r\nZ\xfcrich\r\n");

    EXPECT_EQ(workAreaFileBytes(read + QStringLiteral("!")), "caf\xc3\xa9 \xc2\xa3"
                                                             "5\xc2\xa0\r\nZ\xc3\xbcrich!\r\n")
        << "an edited text is the user's own, in UTF-8";
    EXPECT_EQ(workAreaFileBytes(QStringLiteral("Gr\u00fc\u00dfe\n")), "Gr\xc3\xbc\xc3\x9f"
                                                                      "e\r\n");
    EXPECT_EQ(exchangeText("Gr\xc3\xbc\xc3\x9f"
                           "e\n"),
              QStringLiteral("Gr\u00fc\u00dfe"));
    EXPECT_EQ(workAreaFileBytes(QStringLiteral("Gr\u00fc\u00dfe")), "Gr\xc3\xbc\xc3\x9f"
                                                                    "e\r\n");
    EXPECT_EQ(workAreaFileBytes(QString()), QByteArray());

    // A later Latin-1 text does not make the earlier one forgotten at once.
    const QString other = exchangeText("\xe0 bient\xf4t");
    EXPECT_EQ(workAreaFileBytes(other), "\xe0 bient\xf4t\r\n");
    EXPECT_EQ(workAreaFileBytes(read), "caf\xe9 \xa3"
                                       "5\xa0\r\nZ\xfcrich\r\n");
}

} // namespace
} // namespace vl
