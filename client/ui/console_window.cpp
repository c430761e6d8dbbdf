/*
 * Shows the output of a child process in a read-only text window. The installed factory builds one
 * window per request and returns an object that passes text on to it; that object owns the window,
 * which therefore leaves the screen when the object is destroyed.
 */
#include "ui/console_window.h"

#include "process/process_runner.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vl {

ConsoleWindow::ConsoleWindow(const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window), output_(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("ConsoleWindow"));
    setWindowTitle(title);
    output_->setObjectName(QStringLiteral("ConsoleOutput"));
    output_->setReadOnly(true);
    output_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    output_->setStyleSheet(QStringLiteral("background: black; color: #c0c0c0;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(output_);
    resize(640, 320);
}

void ConsoleWindow::append(const QString& text)
{
    // insertPlainText writes at the cursor, which a click in the text may have moved, so the
    // cursor goes to the end first. No line break is added: "ab" followed by "c" gives "abc".
    output_->moveCursor(QTextCursor::End);
    output_->insertPlainText(text);
    output_->verticalScrollBar()->setValue(output_->verticalScrollBar()->maximum());
}

QString ConsoleWindow::text() const
{
    return output_->toPlainText();
}

namespace {

class ConsoleWindowOutput : public ConsoleOutput
{
public:
    explicit ConsoleWindowOutput(const QString& title) : window_(title)
    {
        window_.show();
        window_.raise();
    }
    void append(const QString& text) override { window_.append(text); }

private:
    ConsoleWindow window_;
};

} // namespace

void installConsoleWindows()
{
    setConsoleFactory([](const QString& title) -> std::unique_ptr<ConsoleOutput> {
        return std::make_unique<ConsoleWindowOutput>(title);
    });
}

} // namespace vl
