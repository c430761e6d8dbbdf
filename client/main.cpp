/*
 * Shows an empty window of fixed size and runs the event loop.
 */
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vesperline"));
    window.setFixedSize(891, 516);
    window.show();
    return app.exec();
}
