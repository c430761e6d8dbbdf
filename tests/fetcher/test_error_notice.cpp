#include "error_notice.h"
#include "termination.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace vl {
namespace {

// pingrove's error box waits for nobody once the program is asked to end: one already shown
// closes, and one asked for afterwards is not shown at all.
TEST(ErrorNotice, AnswersAtOnceOnceTheProgramIsAskedToEnd)
{
    struct ClearRequest
    {
        ~ClearRequest() { clearTerminationRequest(); }
    } clear;
    int shown = 0;
    bool requested = false;
    QWidget* seen = nullptr;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == seen)
            return;
        seen = box;
        ++shown;
        if (!requested) {
            requested = true;
            requestTermination(); // from outside the event loop, as a signal would
        }
    });
    watch.start(10);
    // A box that stays open fails the test instead of holding it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "the box waits after the request to end";
            box->close();
        }
    });
    guard.start(5000);

    const QDeadlineTimer quick(3000);
    showErrorNotice(QStringLiteral("Cannot open file x."));
    EXPECT_TRUE(requested);
    showErrorNotice(QStringLiteral("Cannot open file y."));
    EXPECT_FALSE(quick.hasExpired());
    EXPECT_EQ(shown, 1);
}

} // namespace
} // namespace vl
