/*
 * Sends error texts through one replaceable function, kept in a function-local static that starts
 * out as the modal box.
 */
#include "error_notice.h"

#include "persistent_state.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace vl {
namespace {

void showErrorBox(const QString& text)
{
    QMessageBox::critical(QApplication::activeWindow(),
                          applicationTitleFor(QCoreApplication::applicationFilePath()), text);
}

ErrorNoticeFunction& current()
{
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
    // Calling an empty std::function throws, so the box takes its place and showErrorNotice can
    // call current() without a check.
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
