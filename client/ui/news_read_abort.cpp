/*
 * Gives the news connection a callback that reports either a decided end or a pending close
 * signal.
 */
#include "ui/news_read_abort.h"

#include "close_signals.h"
#include "nntp.h"
#include "silent_abort.h"

namespace vl {

void abandonNewsReadsOnTermination(TIdNNTP& nntp)
{
    nntp.SetAbortCheck(programEnding);
}

bool programEnding()
{
    return terminationRequested() || CloseSignals::signalPending();
}

} // namespace vl
