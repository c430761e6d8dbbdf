#pragma once

#include "msgbox_layout.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;

namespace vl {

class BoxDragger;

// A box as a caller asked for it; kept only for boxes answered by the test hook.
struct AskedBox
{
    int kind = 0;
    QString message;
    QString title;
    QString firstCaption;
    QString secondCaption;
    bool showTyped = false;
};

// What the modal and the non-modal box share: a borderless, stay-on-top window with a navy
// frame, the title, the message, one or two buttons, the layout by kind and prefix, the
// centring on the main window, the pointer placement and dragging.
class MsgBoxFrame : public QDialog
{
    Q_OBJECT
public:
    // The window the box centres itself on; without one, the screen.
    void setMainWindow(QWidget* mainWindow);
    QWidget* mainWindow() const { return mainWindow_; }

    // Captions of the first buttons and of the second button, for the next box only.
    bool ButtonParams(const QString& firstCaption, const QString& secondCaption);

    // Title of the next box only; "Warning" returns when the box closes.
    void setTitle(const QString& title);
    QString title() const;

    // Puts the mouse pointer on the centre of the control, moved by dx, dy.
    static bool CenterMouseBx(QWidget* control, int dx, int dy);

    // Places and sizes of the box as last laid out.
    const BoxLayout& currentLayout() const { return layout_; }

protected:
    MsgBoxFrame(int labelTop, QWidget* parent);

    // Lays the box out for a kind and message and centres it; kinds other than 1, 2 and the
    // entry box (modal only) leave the button panels as they were.
    void layOut(int kind, const QString& message, bool withEntry);
    void restoreCaptions();
    void restoreTitle();
    AskedBox asked(int kind, const QString& message) const;
    BoxDragger* dragger() const { return dragger_; }

    QWidget* CentralMsgBxLabelPanel1;
    QWidget* CentralMsgBxLabelPanel2;
    QLabel* Image3;
    QLabel* CentralMsgBxLabelLabelWarning;
    QLabel* CentralMsgBxLabel;
    QWidget* OkPanel;
    QWidget* OkCancelPanel;
    QPushButton* CentralMsgBxButtonOK2;
    QPushButton* CentralMsgBxButtonOK;
    QPushButton* CentralMsgBxButtonCancel;

private:
    QRect centringArea() const;

    int labelTop_;
    QPointer<QWidget> mainWindow_;
    BoxDragger* dragger_;
    BoxLayout layout_;
};

} // namespace vl
