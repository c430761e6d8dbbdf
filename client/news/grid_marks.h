#pragma once

#include <bitset>
#include <cstdint>

namespace vl {

// The marks of the message grid's rows. Rows are numbered as the grid shows them: row 0 holds
// the titles, the messages start at row 1, and one empty row follows the last message. Only
// rows 0 to 255 can be marked; a higher row is never marked and is drawn as a plain row.
using RowSet = std::bitset<256>;

enum class RowLook
{
    Unread,  // added by the last download and not shown since: yellow
    Current, // shown last: $D2DAD9
    Plain,   // $CEFFFF
};

RowLook rowLook(int row, const RowSet& unread, const RowSet& current);
// The fill colour as $00BBGGRR; it does not depend on the grid's own selection.
std::uint32_t rowColourBgr(RowLook look);

// A download added row.
void markRowAdded(RowSet& unread, int row);
// The row's message was shown: it becomes the current row and is no longer unread.
void markRowShown(RowSet& unread, RowSet& current, int row);

// Whether selecting row shows its message: not while the status panel is shown (an operation
// runs), not the empty last row, not in an empty grid. rowCount counts the title row.
bool selectionShowsMessage(int row, int rowCount, bool statusPanelShown);

inline constexpr std::uint32_t kUnreadRowBgr = 0x00FFFF;
inline constexpr std::uint32_t kCurrentRowBgr = 0xD2DAD9;
inline constexpr std::uint32_t kPlainRowBgr = 0xCEFFFF;

} // namespace vl
