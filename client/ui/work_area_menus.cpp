/*
 * Fills the main window's existing work-area menu, builds three further popup menus and attaches
 * all four to their controls. Every action made here gets its object name, caption and visibility
 * from one helper, and the struct handed back lets the caller connect them, since no action is
 * connected here. The form's own menu, option actions, memo, grid and toolbar panel must exist
 * beforehand, because they are used without a null test. Qt parents own what is created, so the
 * struct holds plain pointers that must not be deleted.
 */
#include "ui/work_area_menus.h"

#include "ui/main_window.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

namespace vl {
namespace {

// Giving the action a parent only settles its lifetime; it appears in a menu, and in a given
// place, once addActions or insertActions lists it.
QAction* command(QObject* parent, const char* name, const QString& caption, bool shown)
{
    auto* action = new QAction(caption, parent);
    action->setObjectName(QLatin1String(name));
    action->setVisible(shown);
    return action;
}

QMenu* menu(QWidget* parent, const char* name)
{
    auto* created = new QMenu(parent);
    created->setObjectName(QLatin1String(name));
    return created;
}

// The control shows the menu at the point of its context-menu request (in the viewport's
// coordinates for a scrolling control).
void attach(QWidget* control, QMenu* shown, QWidget* coordinates = nullptr)
{
    // Qt emits customContextMenuRequested only under this policy; without it the control would go
    // on handling the request itself.
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    QWidget* origin = coordinates ? coordinates : control;
    QObject::connect(
        control, &QWidget::customContextMenuRequested, shown,
        [shown, origin](const QPoint& pos) { shown->popup(origin->mapToGlobal(pos)); });
}

} // namespace

WorkAreaMenus createWorkAreaMenus(TForm1& form)
{
    WorkAreaMenus m;
    QMenu* work = form.PopupMenu3;
    // The submenu's own action marks the insertion point: the first four items go in front of it,
    // the later ones are appended at the end of the menu.
    QAction* encryptTo = form.EncryptTo->menuAction();
    m.ClearWorkArea1 = command(work, "ClearWorkArea1", QStringLiteral("Clear work area"), false);
    m.Clipboard1 = command(work, "Clipboard1", QStringLiteral("Copy to clipboard"), false);
    m.ClearsignMessage1 =
        command(work, "ClearsignMessage1", QStringLiteral("ClearSign message"), false);
    m.VerifySignature1 =
        command(work, "VerifySignature1", QStringLiteral("Verify Signature"), false);
    work->insertActions(encryptTo,
                        {m.ClearWorkArea1, m.Clipboard1, m.ClearsignMessage1, m.VerifySignature1});
    m.ReturnOrigionalMsg1 =
        command(work, "ReturnOrigionalMsg1", QStringLiteral("Return origional msg"), true);
    m.SymmetricEncrypt1 =
        command(work, "SymmetricEncrypt1", QStringLiteral("Symmetric encrypt"), false);
    m.AddQuotePrefix1 = command(work, "AddQuotePrefix1", QStringLiteral("Add quote prefix"), false);
    m.ClearWorkArea2 = command(work, "ClearWorkArea2", QStringLiteral("Clear work area"), false);
    // The form's option actions are slotted in between the new ones, so this list alone decides
    // their order.
    work->addActions({m.ReturnOrigionalMsg1, m.SymmetricEncrypt1, form.KeepPasswordSession1,
                      form.AlwaysClearSignMessages1, form.EncryptWarning1, form.ThrowKeyID1,
                      m.AddQuotePrefix1, m.ClearWorkArea2});

    m.PopupMenu7 = menu(&form, "PopupMenu7");
    m.ClearGrid2 = command(m.PopupMenu7, "ClearGrid2", QStringLiteral("Clear grid"), false);
    m.ViewReceivedMessages1 = command(m.PopupMenu7, "ViewReceivedMessages1",
                                      QStringLiteral("View received messages"), false);
    m.ViewSentMsgs1 =
        command(m.PopupMenu7, "ViewSentMsgs1", QStringLiteral("View sent messages"), false);
    m.ViewLog1 = command(m.PopupMenu7, "ViewLog1", QStringLiteral("View log"), false);
    m.ClearGrid1 = command(m.PopupMenu7, "ClearGrid1", QStringLiteral("Clear grid"), false);
    // The two "Clear grid" items are separate actions, placed first and last in the menu.
    m.PopupMenu7->addActions({m.ClearGrid2, form.DecryptyOnClick1, form.RemoveHeaders1,
                              m.ViewReceivedMessages1, m.ViewSentMsgs1, m.ViewLog1, m.ClearGrid1});

    m.PopupMenu5 = menu(&form, "PopupMenu5");
    m.PopupMenu5->addAction(form.ShowHints1);
    m.PopupMenu8 = menu(&form, "PopupMenu8");
    m.MenuItem4 = command(m.PopupMenu8, "MenuItem4", QStringLiteral("Undo Clear"), true);
    m.PopupMenu8->addActions({m.MenuItem4, form.ShowHints2});

    attach(form.Memo1, work, form.Memo1->viewport());
    attach(form.StringGrid1, m.PopupMenu7, form.StringGrid1->viewport());
    attach(form.Panel20, m.PopupMenu5);
    // The search takes in nested children but sees only the buttons that exist now; one added to
    // the panel later gets no menu from here.
    for (QPushButton* button : form.Panel20->findChildren<QPushButton*>())
        attach(button, button == form.Clear1 ? m.PopupMenu8 : m.PopupMenu5);
    return m;
}

} // namespace vl
