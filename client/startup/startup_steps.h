#pragma once

#include "startup/client_state.h"
#include "startup/param_file.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>

namespace vl {

// The steps of the main window's creation that need no window. The window runs them in order.

// Nothing to do on Linux: no window is ever replaced by a frozen copy while the program works.
void DisableGhosting();

// The watermark saved at the last close, as text and value for "High WM". A saved text that is
// empty (a first run), not all decimal digits once trimmed, or beyond 64 bits gives 0.
struct RestoredWatermark
{
    QString text;
    std::int64_t value = 0;
};
RestoredWatermark restoreWatermark(const QString& saved);

// Scrubs and deletes every working file that a run left in P (the saved work area among them);
// every error is ignored.
void removeLeftoverFiles();

// The saved plain copy of the work area, P + "System/msgtemp.txt".
QString savedWorkAreaPath();

QString throwKeyIdsOption(bool throwKeyId);

// Where the hidden panels stand on the window.
struct HiddenPanelPlaces
{
    QPoint params;
    QPoint paramControls;
    QPoint progress;
    QPoint invalidPassphrase;
};
HiddenPanelPlaces placeHiddenPanels(QSize window, QSize params, QSize paramControls, QSize progress,
                                    QSize invalidPassphrase);

// StunnelExePath and StunnelConfPath from the restored configuration file name.
void setStunnelPaths(ClientState& state, const QString& stunnelParamFile);

// The three passes over param.txt's lines.
MainPassResult applyParamLines(const QStringList& lines, bool userDefGpgPaths,
                               ParamSettings& settings, GpgOptions& gpg);

QString mainWindowTitle(bool displayNym, const QString& keyName);

} // namespace vl
