/*
 * Ties the table of downloaded messages to the work area. A change of the current cell shows that
 * row's message and may decrypt it; the mouse release then closes the Params panel, renews the
 * passphrase entry and, through Timer1, drops the current cell so that a click on the same row
 * counts as a change again. Neither path acts while an operation runs. The table counts its rows
 * from 0 without the header, while the row sets, the store and the handlers count the title row as
 * 0, so table row 0 is message row 1.
 */
#include "ui/message_grid.h"

#include "colour.h"
#include "gpg/work_area_files.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "news/grid_marks.h"
#include "secret_entry.h"
#include "secure_memory.h"
#include "ui/action_buttons.h"
#include "ui/design_colours.h"
#include "ui/main_window.h"
#include "ui/params_panel_wiring.h"
#include "workarea/message_records.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>

namespace vl {
namespace {

constexpr int kTextInset = 2;

// Paints every data cell itself: the fill by the row's mark, never by the grid's selection,
// and the text 2 pixels right of and below the cell's corner, in the grid's font.
class GridCellPainter final : public QStyledItemDelegate
{
public:
    GridCellPainter(const ClientState& state, QObject* parent)
        : QStyledItemDelegate(parent), state_(state)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const int row = index.row() + 1;
        const RowLook look = rowLook(row, state_.UnreadRowSet, state_.CurrentRowSet);
        painter->fillRect(option.rect, colourFromBgr(rowColourBgr(look)));
        painter->setFont(option.font);
        painter->setPen(colourFromBgr(design::Navy));
        const QRect text = option.rect.adjusted(kTextInset, kTextInset, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
    }

private:
    // Read at paint time, so a change to the row sets shows after a plain update of the viewport.
    const ClientState& state_;
};

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

MessageGrid::MessageGrid(TForm1& form, ParamsPanelWiring& params, ActionButtons& buttons)
    : form_(form), params_(params), buttons_(buttons)
{
    QTableWidget* grid = form_.StringGrid1;
    grid->setRowCount(1);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // setItemDelegate takes no ownership; the painter is deleted with the grid because the grid is
    // its parent.
    grid->setItemDelegate(new GridCellPainter(form_.clientState(), grid));
    // The mouse events of an item view arrive at its viewport, not at the table itself.
    grid->viewport()->installEventFilter(this);
    // Dropping the current cell reports row -1, which the test below ignores, so AddGridRow and
    // Timer1Timer show no message by doing it.
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int row, int) {
        // While an operation runs the selection shows nothing: the work area is its text.
        if (row >= 0 && !buttons_.busy())
            StringGrid1SelectCell(row + 1);
    });
    form_.Timer1->setInterval(0);
    form_.Timer1->setSingleShot(true);
    connect(form_.Timer1, &QTimer::timeout, this, &MessageGrid::Timer1Timer);
}

// The release is only observed: the base class returns false, so the viewport still gets the
// event.
bool MessageGrid::eventFilter(QObject* watched, QEvent* event)
{
    // While an operation runs (a pause of its own keeps the window live) a click would close
    // the Params panel the way that gives the buttons back.
    if (watched == form_.StringGrid1->viewport() && event->type() == QEvent::MouseButtonRelease &&
        form_.StringGrid1->isEnabled() && !buttons_.busy()) {
        StringGrid1Click();
        StringGrid1MouseUp();
    }
    return QObject::eventFilter(watched, event);
}

int MessageGrid::rowCount() const
{
    return form_.StringGrid1->rowCount() + 1;
}

bool MessageGrid::holdsMessages() const
{
    // The cell has no item until AddGridRow fills it, and none again after clearRows.
    const QTableWidgetItem* number = form_.StringGrid1->item(0, 0);
    return number && !number->text().isEmpty();
}

void MessageGrid::AddGridRow(std::int64_t number, QLatin1String subject, QLatin1String date)
{
    QTableWidget* grid = form_.StringGrid1;
    // The empty last row takes the message, and a new empty row follows it.
    const int row = grid->rowCount() - 1;
    grid->setItem(row, 0, cell(QString::number(number)));
    grid->setItem(row, 1, cell(subject));
    grid->setItem(row, 2, cell(date));
    // In an empty grid row is 0: the message fills table row 0, the table grows to 2 rows, row 1
    // is marked unread and rowCount() becomes 3.
    grid->setRowCount(row + 2);
    markRowAdded(form_.clientState().UnreadRowSet, row + 1);
    grid->clearSelection();
    // clearSelection leaves the current cell in place, and a click on that same cell would then
    // raise no currentCellChanged.
    grid->setCurrentItem(nullptr);
}

void MessageGrid::clearRows()
{
    QTableWidget* grid = form_.StringGrid1;
    grid->clearContents();
    grid->setRowCount(1);
    form_.Memo1->clear();
    form_.clientState().UnreadRowSet.reset();
    QCoreApplication::processEvents();
}

void MessageGrid::StringGrid1SelectCell(int row)
{
    // isVisibleTo tells whether the panel would show along with the form, so it also works while
    // the form itself is hidden.
    if (!selectionShowsMessage(row, rowCount(), form_.ProgressPanel->isVisibleTo(&form_)))
        return;
    ClientState& state = form_.clientState();
    // An empty work area leaves the earlier undo text as it was.
    if (!form_.Memo1->document()->isEmpty())
        state.UndoText = memoText(*form_.Memo1);
    markRowShown(state.UnreadRowSet, state.CurrentRowSet, row);
    form_.StringGrid1->viewport()->update();

    bool latin1 = false;
    QStringList lines = store_.messageText(row, &latin1).split(QStringLiteral("\r\n"));
    rejoinWrappedArmourLines(lines);
    const QString text = lines.join(QLatin1Char('\n'));
    if (latin1)
        rememberLatin1Text(text);
    form_.Memo1->setPlainText(text);
    // decrypt_ is empty until setDecryptMessage is called, and calling an empty std::function
    // throws.
    if (form_.DecryptyOnClick1->isChecked() && decrypt_)
        decrypt_();
}

void MessageGrid::StringGrid1Click()
{
    params_.closeSilently();
    form_.ParamControls->hide();
    const ClientState& state = form_.clientState();
    // Whatever was typed in the entry is taken out and wiped on a click; it is refilled only when
    // the session passphrase is kept.
    QString old = takeEntryText(form_.MaskEdit1);
    wipe(old);
    if (form_.KeepPasswordSession1->isChecked())
        putEntryText(form_.MaskEdit1, state.SessionPassphrase);
}

void MessageGrid::StringGrid1MouseUp()
{
    if (form_.DecryptyOnClick1->isChecked())
        return;
    // Disabling a focused widget makes Qt move the focus away, and enabling it again does not
    // bring the focus back. The timer cannot fire in between, as no events are processed here.
    form_.StringGrid1->setEnabled(false);
    armTimer1();
    form_.StringGrid1->setEnabled(true);
}

void MessageGrid::armTimer1()
{
    form_.Timer1->setInterval(1);
    form_.Timer1->start();
}

void MessageGrid::Timer1Timer()
{
    form_.Timer1->setInterval(0);
    form_.Timer1->stop();
    // Pending events are handled first, while the row is still current; only then is it dropped.
    QCoreApplication::processEvents();
    form_.StringGrid1->clearSelection();
    form_.StringGrid1->setCurrentItem(nullptr);
}

void MessageGrid::ClearGrid2Click()
{
    // Fewer than 3 rows means just the titles and the empty row, so there is nothing to ask about.
    if (rowCount() < 3)
        return;
    TMsgBxDlg1* box = form_.messageBoxes().MsgBxDlg1;
    if (!box)
        return;
    box->ButtonParams(QStringLiteral("Yes"), QStringLiteral("No"));
    QString unused;
    box->CentralMessagesRtn(MsgBxQuestion, QString::fromLatin1(kClearGridQuestion), unused);
    if (box->MsgBxResult() != MsgBxAnswerFirst)
        return;
    clearRows();
}

} // namespace vl
