#pragma once

#include "news/downloaded_messages.h"

#include <QLatin1String>
#include <QObject>
#include <cstdint>
#include <functional>

namespace vl {

class ActionButtons;
class ParamsPanelWiring;
class TForm1;

// The message grid StringGrid1 on the main window: its drawing (unread, current and plain
// rows), the selection that shows a row's message in the work area, the one-shot step through
// Timer1 that lets the same row be selected again, and "Clear grid" (reached through the
// toolbar's "Clear^" and the grid menu, which the work area's wiring owns). It owns the store of
// the downloaded messages that the rows show.
//
// Rows are numbered as the user sees them: row 0 the titles (the table's header), the messages
// from row 1, then one empty row.
class MessageGrid final : public QObject
{
    Q_OBJECT
public:
    MessageGrid(TForm1& form, ParamsPanelWiring& params, ActionButtons& buttons);

    DownloadedMessages& store() { return store_; }

    // What decrypts the work area when "Decrypt on click" is ticked (the "Decrypt Message"
    // button's handler, connected by the main program).
    void setDecryptMessage(std::function<void()> decrypt) { decrypt_ = std::move(decrypt); }

    // Rows, counting the title row: an empty grid has 2.
    int rowCount() const;
    // Column "Msg#" of the first message row is not empty.
    bool holdsMessages() const;
    // A message row at the end, the empty row after it, marked unread; the selection cleared.
    void AddGridRow(std::int64_t number, QLatin1String subject, QLatin1String date);
    // Every row emptied, the work area emptied, no row unread; back to 2 rows.
    void clearRows();

    void StringGrid1SelectCell(int row);
    void StringGrid1Click();
    void StringGrid1MouseUp();
    void Timer1Timer();
    // The one-shot step: Timer1 at 1 ms (a mouse-up without "Decrypt on click", the end of a
    // successful decryption).
    void armTimer1();
    void ClearGrid2Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm1& form_;
    ParamsPanelWiring& params_;
    ActionButtons& buttons_;
    DownloadedMessages store_;
    std::function<void()> decrypt_;
};

inline constexpr char kClearGridQuestion[] = "C*Clear grid?";

} // namespace vl
