#include "close_signals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace vl {
namespace {

// The signal must arrive as a normal call on the event loop, not inside the signal handler.
TEST(CloseSignals, TerminationSignalsBecomeACloseRequestOnTheEventLoop)
{
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        int closes = 0;
        {
            CloseSignals signals([&closes] { ++closes; }, {});
            ASSERT_TRUE(signals.isActive());
            ASSERT_EQ(::raise(signalNumber), 0);
            EXPECT_EQ(closes, 0) << "the handler itself only writes to the pipe";
            QElapsedTimer timer;
            timer.start();
            while (closes == 0 && timer.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        EXPECT_EQ(closes, 1) << signalNumber;
    }
}

// A wait outside the event loop can see a signal that the loop has not taken in yet.
TEST(CloseSignals, ASignalIsPendingUntilTheEventLoopTakesItIn)
{
    int closes = 0;
    CloseSignals signals([&closes] { ++closes; }, {});
    EXPECT_FALSE(CloseSignals::signalPending());
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(CloseSignals::signalPending());
    QElapsedTimer timer;
    timer.start();
    while (closes == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(CloseSignals::signalPending());
}

TEST(CloseSignals, RestoresThePreviousHandlers)
{
    struct sigaction before = {};
    sigaction(SIGTERM, nullptr, &before);
    {
        CloseSignals signals([] {}, {});
    }
    struct sigaction after = {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
} // namespace vl
