#pragma once

#include <QString>
#include <functional>

namespace vl {

// The question of the "Close" button: one centred line when nothing would be lost, otherwise the
// note on how to download the messages again.
QString quitQuestionText(bool gridHoldsMessages, bool workAreaEmpty);

// The close handling, run on every close of the main window, in this order. Every step runs even
// when an earlier one failed, so that no plain text and no tunnel are left behind and the
// watermark is kept.
struct CloseSteps
{
    std::function<void()> disconnect;         // QUIT when connected, then close the connection
    std::function<void()> endStunnel;         // SIGTERM, then SIGKILL after a short wait
    std::function<void()> keepWatermark;      // "High WM" into the persisted copy
    std::function<void()> dropPassphrases;    // untick "Decrypt only", empty the holders
    std::function<void()> removeWorkingFiles; // scrub and delete them, System/msgtemp.txt too
    std::function<void()> endGpgAgent;        // the agent of the program's GnuPG home
    std::function<void()> save;               // vesperline.ini and the credential store
};

// Runs the steps; a step that throws is recorded in errors (one line each) and the rest still run.
void FormCloseQuery(const CloseSteps& steps, QString* errors = nullptr);

} // namespace vl
