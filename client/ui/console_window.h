#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace vl {

// A small window of the program's own that shows a child's output while it runs, standing in
// for the console window a console program would get.
class ConsoleWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ConsoleWindow(const QString& title, QWidget* parent = nullptr);

    void append(const QString& text);
    QString text() const;

private:
    QPlainTextEdit* output_;
};

// Makes every run shown in a console (ShowMode::Console) open a ConsoleWindow for its time.
void installConsoleWindows();

} // namespace vl
