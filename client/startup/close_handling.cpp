/*
 * Words the quit question and runs the closing steps one after another, keeping a failure in one
 * from stopping the rest.
 */
#include "startup/close_handling.h"

#include <exception>

namespace vl {

QString quitQuestionText(bool gridHoldsMessages, bool workAreaEmpty)
{
    // Both must hold: an empty grid with text in the work area still gets the long note.
    if (!gridHoldsMessages && workAreaEmpty)
        return QStringLiteral("C*Quit program?");
    return QStringLiteral("Note: All messages will be lost upon quitting.  To download the "
                          "messages again, make a note of the top Msg#, subtract 1, and place it "
                          "into 'High watermark'.\r\rQuit program?");
}

void FormCloseQuery(const CloseSteps& steps, QString* errors)
{
    // Pointers, so the functions are not copied; this list alone sets the order.
    for (const std::function<void()>* step :
         {&steps.disconnect, &steps.endStunnel, &steps.keepWatermark, &steps.dropPassphrases,
          &steps.removeWorkingFiles, &steps.endGpgAgent, &steps.save}) {
        // An unset step is skipped; calling it would throw and be recorded as an error.
        if (!*step)
            continue;
        try {
            (*step)();
        } catch (const std::exception& e) {
            if (errors)
                errors->append(QString::fromLocal8Bit(e.what()) + QLatin1Char('\n'));
        } catch (...) {
            if (errors)
                errors->append(QStringLiteral("unknown error\n"));
        }
    }
}

} // namespace vl
