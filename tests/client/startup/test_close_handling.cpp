/*
 * Checks which question is asked before quitting and that the closing steps run to the end in a
 * fixed order, even if one throws.
 */
#include "qt_printers.h"
#include "startup/close_handling.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Of the four combinations, false with true alone gives the short question; a change in either
// argument brings the warning about lost messages.
TEST(QuitQuestion, IsOneCentredLineOnlyWhenNothingWouldBeLost)
{
    EXPECT_EQ(vl::quitQuestionText(false, true), QStringLiteral("C*Quit program?"));
    const QString note = QStringLiteral(
        "Note: All messages will be lost upon quitting.  To download the messages again, make a "
        "note of the top Msg#, subtract 1, and place it into 'High watermark'.\r\rQuit program?");
    EXPECT_EQ(vl::quitQuestionText(true, true), note);
    EXPECT_EQ(vl::quitQuestionText(false, false), note);
    EXPECT_EQ(vl::quitQuestionText(true, false), note);
}

TEST(CloseOrder, RunsEveryStepInOrderEvenWhenTheDisconnectFails)
{
    // The steps are given by position, so the order of this list matters. The first one throws
    // after recording itself: its message must land in errors with a newline, and the six steps
    // behind it must still run.
    QStringList ran;
    const vl::CloseSteps steps{
        [&] {
            ran << QStringLiteral("disconnect");
            throw std::runtime_error("Not Connected");
        },
        [&] { ran << QStringLiteral("stunnel"); },
        [&] { ran << QStringLiteral("watermark"); },
        [&] { ran << QStringLiteral("passphrases"); },
        [&] { ran << QStringLiteral("scrub"); },
        [&] { ran << QStringLiteral("agent"); },
        [&] { ran << QStringLiteral("save"); },
    };
    QString errors;
    vl::FormCloseQuery(steps, &errors);
    EXPECT_EQ(ran, (QStringList{"disconnect", "stunnel", "watermark", "passphrases", "scrub",
                                "agent", "save"}));
    EXPECT_EQ(errors, QStringLiteral("Not Connected\n"));
}

} // namespace
