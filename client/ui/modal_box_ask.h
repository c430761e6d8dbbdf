#pragma once

#include <QString>

namespace vl {

class TMsgBxDlg1;

// Shows the modal box (kind 1 or 2) and returns its answer. Captions given here are for this box
// only; empty ones leave the box's own. Without a box, or once the program has been told to end,
// nothing is shown and the answer is the second button's.
int askModalBox(TMsgBxDlg1* box, int kind, const QString& text, const QString& first = {},
                const QString& second = {});

} // namespace vl
