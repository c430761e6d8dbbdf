/*
 * Computes what the main window needs while it is being created: the restored watermark, paths
 * below P, panel positions, the param.txt settings and the title. The functions keep no state of
 * their own; results are returned or written into the caller's structures. Those that build a path
 * or remove files read P at the moment of the call, so setProgramFolder() has to come first.
 */
#include "startup/startup_steps.h"

#include "process/working_files.h"
#include "startup/digits_only.h"
#include "startup/program_folder.h"

#include <QFile>
#include <QFileInfo>

namespace vl {

void DisableGhosting() {}

RestoredWatermark restoreWatermark(const QString& saved)
{
    // "High WM" takes digits only; a sign or a blank from a hand-edited file would stand in it.
    const QString text = saved.trimmed();
    // The digit check is needed because toLongLong() alone accepts a sign: "-5" gives 0 here,
    // while " 0042 " gives the text "0042" and the value 42.
    bool ok = !text.isEmpty() && DigitsOnly(text).size() == text.size();
    // The conversion clears ok on overflow, so 9223372036854775808 also falls back to 0.
    const qlonglong value = ok ? text.toLongLong(&ok) : 0;
    if (!ok)
        return {QStringLiteral("0"), 0};
    return {text, value};
}

void removeLeftoverFiles()
{
    removeWorkingFiles(programFolder());
}

QString savedWorkAreaPath()
{
    return programFolder() + QStringLiteral("System/msgtemp.txt");
}

QString throwKeyIdsOption(bool throwKeyId)
{
    return throwKeyId ? QStringLiteral("--throw-keyids") : QStringLiteral("--no-throw-keyids");
}

HiddenPanelPlaces placeHiddenPanels(QSize window, QSize params, QSize paramControls, QSize progress,
                                    QSize invalidPassphrase)
{
    const int W = window.width();
    const int H = window.height();
    const auto centred = [&](QSize s) {
        return QPoint(W / 2 - s.width() / 2, H / 2 - s.height() / 2);
    };
    HiddenPanelPlaces places;
    // In an 800 x 600 window, params of 400 x 300 lands at (200, 135), and paramControls 100 wide
    // then lands at (200, 405).
    places.params = QPoint(W / 2 - params.width() / 2, H / 2 - params.height() / 2 - 15);
    places.paramControls = QPoint(places.params.x() + paramControls.width() / 2 - 50,
                                  places.params.y() + params.height() - 30);
    places.progress = centred(progress);
    places.invalidPassphrase = centred(invalidPassphrase);
    return places;
}

void setStunnelPaths(ClientState& state, const QString& stunnelParamFile)
{
    state.StunnelExePath = programFolder() + QStringLiteral("Stunnel/stunnel");
    state.StunnelConfPath = programFolder() + QStringLiteral("Stunnel/") + stunnelParamFile;
}

MainPassResult applyParamLines(const QStringList& lines, bool userDefGpgPaths,
                               ParamSettings& settings, GpgOptions& gpg)
{
    settings.RemoveKeyNames = readRemoveKeyNames(lines);
    // isFile() rejects a folder, so an "externalexe=" path that names one is not accepted.
    const MainPassResult result = readMainSettings(
        lines, settings, [](const QString& path) { return QFileInfo(path).isFile(); });
    gpg.GpgHomeDirOpt = readGpgHomeDirOpt(lines, userDefGpgPaths);
    return result;
}

QString mainWindowTitle(bool displayNym, const QString& keyName)
{
    return displayNym ? QStringLiteral("Vesperline - ") + keyName : QStringLiteral("Vesperline");
}

} // namespace vl
