#pragma once

#include "startup/client_state.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace vl {

// param.txt holds one setting per line, without sections. Each key is compared by one of three
// rules:
//  - whole line lower-cased (ASCII letters only) and trimmed, compared exactly;
//  - whole line trimmed, compared exactly and case-sensitively;
//  - the key at the first character, case-sensitively; the value is the rest of the line as
//    written.
// Trimming removes every character of code 0-32 at both ends.

// The file's lines; CR LF and LF line ends are both accepted.
QStringList splitParamText(const QByteArray& bytes);

QString lowerAscii(const QString& text);
QString trimControl(const QString& text);

bool matchesLowerCased(const QString& line, const QString& key);
bool matchesTrimmed(const QString& line, const QString& key);
// The value after the key when the line begins with it.
std::optional<QString> valueAfterPrefix(const QString& line, const QString& key);

// The first "./" of the path becomes P, wherever it stands; a path without one is returned as
// it is.
QString ExpandDotPath(const QString& path);

// The "removekey=" pass: skipped whole when the text "#removekey=" occurs anywhere in the file.
QString readRemoveKeyNames(const QStringList& lines);

// What the main pass sets besides the switches of ParamSettings.
struct MainPassResult
{
    bool DisplayNym = false;
    std::optional<std::uint32_t> BackgroundBgr; // the colour of the grid and the work area
};

using FileExists = std::function<bool(const QString& path)>;

// The main pass: the switches, "externalexe=" (accepted only when fileExists says the expanded
// path exists), "stunneldelay=" and the colour lines. Comment and blank lines are skipped.
MainPassResult readMainSettings(const QStringList& lines, ParamSettings& settings,
                                const FileExists& fileExists);

// The "stunneldelay=" value of a line: every decimal digit of the line in order, read as one
// number; at least 1000, and the largest 32-bit value when the digits are more than that.
std::int32_t stunnelDelayFromLine(const QString& line);

// The home-folder pass: the GnuPG home-folder option from the last "gnupghome=" line, only with
// user-defined GnuPG paths; otherwise empty.
QStringList readGpgHomeDirOpt(const QStringList& lines, bool userDefGpgPaths);

// The three GnuPG path keys, each at the first character of its line, expanded; the last
// matching line wins. The GnuPG locator uses them only with user-defined GnuPG paths.
struct GpgPathKeys
{
    QString GpgExePath;
    QString PubKeyringPath;
    QString SecKeyringPath;
};
GpgPathKeys readGpgPathKeys(const QStringList& lines);

// Reads P + "param.txt" (a missing or unreadable file gives no lines).
QStringList readParamFileLines();

} // namespace vl
