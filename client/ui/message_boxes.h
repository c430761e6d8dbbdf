#pragma once

namespace vl {

class TMsgBxDlg1;
class TLocalMsgBxDlg1;

// The program's two message boxes. MainProgram creates them right after the main window (whose
// creation step therefore shows no box) and hands them to it; tests hand their own.
struct MessageBoxes
{
    TMsgBxDlg1* MsgBxDlg1 = nullptr;
    TLocalMsgBxDlg1* LocalMsgBxDlg1 = nullptr;
};

} // namespace vl
