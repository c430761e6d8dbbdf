#include "msgbox_frame.h"

#include "box_dragger.h"
#include "colour.h"
#include "msgbox_kinds.h"
#include "msgbox_style.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace vl {
namespace {

const QString okCaption = QStringLiteral("OK");
const QString cancelCaption = QStringLiteral("Cancel");
const QString warningTitle = QStringLiteral("Warning");

// The button gets no caption here; ButtonParams sets it, at the latest through restoreCaptions at
// the end of the constructor.
QPushButton* makeButton(QWidget* panel, const char* name, int left)
{
    auto* button = new QPushButton(panel);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, 1, 71, 24);
    button->setFont(msgBoxFont(9));
    // Enter belongs to the entry; no button may take it as the dialog's default.
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2;"
                                         " border: 1px solid %3; border-radius: 5px; }"
                                         "QPushButton:hover { border-color: %4; }")
                              .arg(cssColour(MsgBxWhiteBgr), cssColour(MsgBxButtonTextBgr),
                                   cssColour(MsgBxNavyBgr), cssColour(MsgBxButtonHoverBgr)));
    return button;
}

QWidget* makePanel(QWidget* parent, const char* name)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    return panel;
}

} // namespace

// labelTop is handed on to layoutBox with every layout. The dragger is a child of this window and
// is deleted with it.
MsgBoxFrame::MsgBoxFrame(int labelTop, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      labelTop_(labelTop), dragger_(new BoxDragger(this))
{
    paintSolid(this, MsgBxBackgroundBgr);

    CentralMsgBxLabelPanel1 = makePanel(this, "CentralMsgBxLabelPanel1");
    paintSolid(CentralMsgBxLabelPanel1, MsgBxNavyBgr);
    // Nested in the navy panel, so whatever the inner panel leaves uncovered shows as a navy
    // border.
    CentralMsgBxLabelPanel2 = makePanel(CentralMsgBxLabelPanel1, "CentralMsgBxLabelPanel2");
    paintSolid(CentralMsgBxLabelPanel2, MsgBxBackgroundBgr);
    dragger_->watch(CentralMsgBxLabelPanel2);

    Image3 = new QLabel(CentralMsgBxLabelPanel2);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setGeometry(11, 9, 30, 31);
    Image3->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(30, 30));

    CentralMsgBxLabelLabelWarning = new QLabel(warningTitle, CentralMsgBxLabelPanel2);
    CentralMsgBxLabelLabelWarning->setObjectName(QStringLiteral("CentralMsgBxLabelLabelWarning"));
    CentralMsgBxLabelLabelWarning->setTextFormat(Qt::PlainText);
    CentralMsgBxLabelLabelWarning->setFont(msgBoxFont(24, true));
    setTextColour(CentralMsgBxLabelLabelWarning, MsgBxNavyBgr);

    CentralMsgBxLabel = new QLabel(CentralMsgBxLabelPanel2);
    CentralMsgBxLabel->setObjectName(QStringLiteral("CentralMsgBxLabel"));
    // Messages quote article and program output: never read them as markup.
    CentralMsgBxLabel->setTextFormat(Qt::PlainText);
    CentralMsgBxLabel->setFont(msgBoxFont(11));
    setTextColour(CentralMsgBxLabel, MsgBxNavyBgr);

    // The button panels are opaque: the gap between the two buttons shows the window's colour,
    // not the one-button panel lying underneath.
    OkPanel = makePanel(CentralMsgBxLabelPanel2, "OkPanel");
    paintSolid(OkPanel, MsgBxBackgroundBgr);
    OkPanel->resize(MsgBxOkPanelWidth, MsgBxButtonPanelHeight);
    CentralMsgBxButtonOK2 = makeButton(OkPanel, "CentralMsgBxButtonOK2", 0);

    OkCancelPanel = makePanel(CentralMsgBxLabelPanel2, "OkCancelPanel");
    paintSolid(OkCancelPanel, MsgBxBackgroundBgr);
    OkCancelPanel->resize(MsgBxOkCancelPanelWidth, MsgBxButtonPanelHeight);
    CentralMsgBxButtonOK = makeButton(OkCancelPanel, "CentralMsgBxButtonOK", 0);
    // The first button spans 0 to 71, so starting at 73 leaves a gap of two pixels.
    CentralMsgBxButtonCancel = makeButton(OkCancelPanel, "CentralMsgBxButtonCancel", 73);
    OkCancelPanel->raise(); // lies over the one-button panel
    restoreCaptions();
}

// Later layouts centre on this window; with none set they centre on the primary screen.
void MsgBoxFrame::setMainWindow(QWidget* mainWindow)
{
    mainWindow_ = mainWindow;
}

// The first caption goes to two buttons, one on each panel, because which panel is seen is settled
// only by the kind of box. Call it before the box is shown: closing brings the defaults back.
bool MsgBoxFrame::ButtonParams(const QString& firstCaption, const QString& secondCaption)
{
    CentralMsgBxButtonOK->setText(firstCaption);
    CentralMsgBxButtonOK2->setText(firstCaption);
    CentralMsgBxButtonCancel->setText(secondCaption);
    return true;
}

void MsgBoxFrame::setTitle(const QString& title)
{
    CentralMsgBxLabelLabelWarning->setText(title);
}

QString MsgBoxFrame::title() const
{
    return CentralMsgBxLabelLabelWarning->text();
}

// Moves the pointer to the middle of the control, shifted by dx and dy in screen pixels. A control
// of 100 by 26 has its centre at (50, 13). The control must already be in its final place, so the
// boxes call this after layOut and once they are being shown.
bool MsgBoxFrame::CenterMouseBx(QWidget* control, int dx, int dy)
{
    const QPoint centre(control->width() / 2, control->height() / 2);
    QCursor::setPos(control->mapToGlobal(centre) + QPoint(dx, dy));
    return true;
}

void MsgBoxFrame::layOut(int kind, const QString& message, bool withEntry)
{
    BoxText text = boxText(message, withEntry);
    const QFontMetrics metrics(CentralMsgBxLabel->font());
    const QRect area = centringArea();
    if (!area.isEmpty())
        limitLineWidth(metrics, text, widestOneLineLabel(area.width()));
    CentralMsgBxLabel->setAlignment((text.centred ? Qt::AlignHCenter : Qt::AlignLeft) |
                                    Qt::AlignTop);
    CentralMsgBxLabel->setWordWrap(!text.oneLine || text.wrapWidth > 0);
    CentralMsgBxLabel->setText(text.caption);
    layout_ = layoutBox(text, measureCaption(metrics, text), withEntry, labelTop_);

    CentralMsgBxLabelPanel1->setGeometry(QRect(QPoint(0, 0), layout_.frame));
    CentralMsgBxLabelPanel2->setGeometry(layout_.inner);
    CentralMsgBxLabel->setGeometry(layout_.label);
    // The title may be longer than "Warning": give it the panel's width.
    CentralMsgBxLabelLabelWarning->setGeometry(46, 8, std::max(114, layout_.inner.width() - 50),
                                               29);
    OkPanel->move(layout_.okPanel);
    OkCancelPanel->move(layout_.okCancelPanel);
    if (kind == MsgBxNotice) {
        OkCancelPanel->hide();
        OkPanel->show();
    } else if (kind == MsgBxQuestion || withEntry) {
        OkPanel->show();
        OkCancelPanel->show();
    }
    setFixedSize(layout_.window);
    move(centredOn(area, layout_.window));
}

// Uses the main window with its frame, or else the screen area not taken by taskbars. Without any
// screen the rectangle is empty.
QRect MsgBoxFrame::centringArea() const
{
    if (mainWindow_)
        return mainWindow_->frameGeometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void MsgBoxFrame::restoreCaptions()
{
    ButtonParams(okCaption, cancelCaption);
}

// Kept apart from the captions: ResetBxBtn in the derived boxes leaves the title alone, and
// closing a box restores it separately.
void MsgBoxFrame::restoreTitle()
{
    setTitle(warningTitle);
}

// Reads title and captions from the widgets, so it must run before they are restored. The last
// field, showTyped, is false here and is filled in by the box that has an entry.
AskedBox MsgBoxFrame::asked(int kind, const QString& message) const
{
    return {kind, message, title(), CentralMsgBxButtonOK->text(), CentralMsgBxButtonCancel->text(),
            false};
}

} // namespace vl
