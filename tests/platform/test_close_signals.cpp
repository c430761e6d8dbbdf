#include "close_signals.h"
#include "pause.h"
#include "termination.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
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
            // ... and sets the request to end, which waits that run no event loop can see.
            EXPECT_TRUE(terminationRequested());
            QElapsedTimer timer;
            timer.start();
            while (closes == 0 && timer.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        EXPECT_EQ(closes, 1) << signalNumber;
        clearTerminationRequest();
    }
}

// A "stunneldelay=" of days, or any other pause, must not hold a program that is told to end.
TEST(CloseSignals, APauseOfDaysReturnsOnSigterm)
{
    constexpr int kThreeDaysMs = 3 * 24 * 3600 * 1000;
    CloseSignals signals([] {}, {});
    QTimer::singleShot(50, [] { ::raise(SIGTERM); });
    QElapsedTimer timer;
    timer.start();
    pause(kThreeDaysMs);
    EXPECT_LT(timer.elapsed(), 60000);
    EXPECT_TRUE(terminationRequested());
    // Once asked to end, a pause does not start at all.
    timer.restart();
    pause(kThreeDaysMs);
    EXPECT_LT(timer.elapsed(), 60000);
    clearTerminationRequest();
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
