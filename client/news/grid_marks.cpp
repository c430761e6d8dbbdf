/*
 * Holds the mark rules of the message grid: markRowAdded and markRowShown change sets the caller
 * owns, rowLook reads them, and rowColourBgr turns its answer into a fill.
 */
#include "news/grid_marks.h"

namespace vl {
namespace {

bool markable(int row)
{
    return row >= 0 && std::size_t(row) < RowSet().size();
}

} // namespace

RowLook rowLook(int row, const RowSet& unread, const RowSet& current)
{
    if (!markable(row))
        return RowLook::Plain;
    if (unread.test(std::size_t(row)))
        return RowLook::Unread;
    if (current.test(std::size_t(row)))
        return RowLook::Current;
    return RowLook::Plain;
}

std::uint32_t rowColourBgr(RowLook look)
{
    switch (look) {
    case RowLook::Unread:
        return kUnreadRowBgr;
    case RowLook::Current:
        return kCurrentRowBgr;
    case RowLook::Plain:
        break;
    }
    return kPlainRowBgr;
}

void markRowAdded(RowSet& unread, int row)
{
    if (markable(row))
        unread.set(std::size_t(row));
}

void markRowShown(RowSet& unread, RowSet& current, int row)
{
    // Cleared before the range check, so showing row 300 leaves no row current.
    current.reset();
    if (!markable(row))
        return;
    current.set(std::size_t(row));
    unread.reset(std::size_t(row));
}

bool selectionShowsMessage(int row, int rowCount, bool statusPanelShown)
{
    // With rowCount 3 only row 1 passes; row 2 is the last.
    return !statusPanelShown && rowCount >= 3 && row >= 1 && row < rowCount - 1;
}

} // namespace vl
