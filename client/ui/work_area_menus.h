#pragma once

class QAction;
class QMenu;

namespace vl {

class TForm1;

// The context menus around the work area. Hidden items are never shown: their commands are
// reached through the toolbar.
struct WorkAreaMenus
{
    // Items of the work-area menu PopupMenu3 (the main window's), around "PGP Encrypt To" and
    // the option items.
    QAction* ClearWorkArea1 = nullptr;
    QAction* Clipboard1 = nullptr;
    QAction* ClearsignMessage1 = nullptr;
    QAction* VerifySignature1 = nullptr;
    QAction* ReturnOrigionalMsg1 = nullptr;
    QAction* SymmetricEncrypt1 = nullptr;
    QAction* AddQuotePrefix1 = nullptr;
    QAction* ClearWorkArea2 = nullptr;

    // The grid's menu.
    QMenu* PopupMenu7 = nullptr;
    QAction* ClearGrid2 = nullptr;
    QAction* ViewReceivedMessages1 = nullptr;
    QAction* ViewSentMsgs1 = nullptr;
    QAction* ViewLog1 = nullptr;
    QAction* ClearGrid1 = nullptr;

    // The toolbar's menus: "Show Hints" on the strip and every button but "Clear", which has
    // "Undo Clear" and "Show Hints".
    QMenu* PopupMenu5 = nullptr;
    QMenu* PopupMenu8 = nullptr;
    QAction* MenuItem4 = nullptr;
};

// Fills the work-area menu and makes the other three, then gives the work area, the grid, the
// toolbar strip and its buttons their menus in place of Qt's own.
WorkAreaMenus createWorkAreaMenus(TForm1& form);

} // namespace vl
