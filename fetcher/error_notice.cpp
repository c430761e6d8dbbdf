/*
 * Sends each notice through one replaceable function, by default a modal box that gives way to
 * standard error once termination is requested.
 */
#include "error_notice.h"

#include "persistent_state.h"
#include "termination.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace vl {
namespace {

constexpr int kEndWatchMs = 100;

// Once the program is asked to end nobody is there to answer: the text goes to standard error,
// and a box already shown closes.
void showErrorBox(const QString& text)
{
    if (terminationRequested()) {
        writeErrorNoticeToStandardError(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical,
                    applicationTitleFor(QCoreApplication::applicationFilePath()), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    // The timer fires inside exec()'s own event loop, so a termination request that arrives while
    // the box blocks is noticed at the next tick, about 100 ms later at most.
    QTimer endWatch;
    QObject::connect(&endWatch, &QTimer::timeout, &box, [&box] {
        if (terminationRequested())
            box.reject();
    });
    endWatch.start(kEndWatchMs);
    box.exec();
}

ErrorNoticeFunction& current()
{
    // Initialised on first use, so even a call during static initialisation finds the box
    // installed.
    static ErrorNoticeFunction function = showErrorBox;
    return function;
}

} // namespace

void showErrorNotice(const QString& text)
{
    current()(text);
}

ErrorNoticeFunction setErrorNoticeFunction(ErrorNoticeFunction replacement)
{
    ErrorNoticeFunction previous = current();
    // Calling an empty std::function throws std::bad_function_call, so the box is stored in its
    // place.
    current() = replacement ? std::move(replacement) : ErrorNoticeFunction(showErrorBox);
    return previous;
}

void writeErrorNoticeToStandardError(const QString& text)
{
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace vl
