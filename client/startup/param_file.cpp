/*
 * Turns the text of param.txt into lines and the lines into settings. readParamFileLines loads and
 * splits the file, and each pass then walks the list it is given and picks out its own keys. Lines
 * that match nothing are passed over without a report, so the defaults stand. For keys with a
 * value a later line replaces an earlier one, except that an empty "removekey=" or an
 * "externalexe=" path refused by fileExists changes nothing.
 */
#include "startup/param_file.h"

#include "startup/digits_only.h"
#include "startup/program_folder.h"

#include <QFile>
#include <limits>

namespace vl {
namespace {

// Limits the value as written, before ExpandDotPath, so an expanded path can be longer.
constexpr int kPathMax = 255;
constexpr int kRemoveKeyMax = 1000;

bool isControlOrBlank(QChar c)
{
    // A no-break space (code 160) is kept, whereas QString::trimmed() would remove it.
    return c.unicode() <= 32;
}

// Blank lines, and lines that begin with "#" (the "removekey=" and "gnupghome=" passes).
bool isEmptyOrHashComment(const QString& line)
{
    // The test for an empty line comes first because front() needs a character. Unlike in the main
    // pass, ";" does not start a comment here.
    return line.isEmpty() || line.front() == QLatin1Char('#');
}

} // namespace

QStringList splitParamText(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    // For example "a\r\nb\n" splits into "a\r", "b" and "", and ends as "a" and "b". split() gives
    // at least one entry here, so back() is valid.
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (lines.back().isEmpty())
        lines.removeLast(); // the line end of the last line starts no further line
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

QString lowerAscii(const QString& text)
{
    QString lowered = text;
    for (QChar& c : lowered) {
        // toLower() would also change letters outside ASCII, and the Kelvin sign, for one, would
        // become "k" and could match a key.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return lowered;
}

QString trimControl(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isControlOrBlank(text[begin]))
        ++begin;
    // For a text of blanks only, begin has already reached end, so this loop does not run and the
    // result is empty.
    while (end > begin && isControlOrBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool matchesLowerCased(const QString& line, const QString& key)
{
    // The key must be passed in lower case and without outer blanks, or no line can match it.
    return trimControl(lowerAscii(line)) == key;
}

bool matchesTrimmed(const QString& line, const QString& key)
{
    return trimControl(line) == key;
}

std::optional<QString> valueAfterPrefix(const QString& line, const QString& key)
{
    if (!line.startsWith(key, Qt::CaseSensitive))
        return std::nullopt;
    return line.mid(key.size());
}

QString ExpandDotPath(const QString& path)
{
    const qsizetype at = path.indexOf(QLatin1String("./"));
    if (at < 0)
        return path;
    QString expanded = path;
    // With the program folder "/opt/vl/", "./keys" becomes "/opt/vl/keys"; the folder's own final
    // slash replaces the one removed.
    expanded.replace(at, 2, programFolder());
    return expanded;
}

QString readRemoveKeyNames(const QStringList& lines)
{
    const QString key = QStringLiteral("removekey=");
    const QString text = lines.join(QLatin1Char('\n'));
    if (text.contains(QLatin1String("#removekey=")) || !text.contains(key))
        return {};
    QString names;
    for (const QString& line : lines) {
        if (isEmptyOrHashComment(line) || !line.startsWith(key))
            continue;
        // The trimmed length only decides whether there is a value: "removekey=" followed by
        // blanks trims to 10 characters and leaves the earlier names. The value itself is cut from
        // the untrimmed line and keeps its blanks.
        if (trimControl(line).size() > key.size())
            names = line.mid(key.size(), kRemoveKeyMax);
    }
    return names;
}

std::int32_t stunnelDelayFromLine(const QString& line)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (const QChar c : DigitsOnly(line)) {
        value = value * 10 + (c.unicode() - '0');
        // Checked after each digit, so the 64-bit value stays far from overflow however many
        // digits follow: 99999999999 stops at 2147483647.
        if (value > largest) {
            value = largest;
            break;
        }
    }
    // "stunneldelay=50" gives 1000, and so does a line without digits, whose value is still 0.
    return static_cast<std::int32_t>(std::max<std::int64_t>(value, 1000));
}

MainPassResult readMainSettings(const QStringList& lines, ParamSettings& settings,
                                const FileExists& fileExists)
{
    struct Switch
    {
        const char* key;
        bool lowerCased;
        bool ParamSettings::*field;
    };
    // The flag selects the comparison: "LogFile=1" turns its switch on, "SaveReceived=1" does not.
    // No entry turns a switch off, so "logfile=0" has no effect.
    static const Switch switches[] = {
        {"logfile=1", true, &ParamSettings::LogFileOn},
        {"centermouse=1", true, &ParamSettings::CenterMouseOn},
        {"savesent=1", true, &ParamSettings::SaveSentOn},
        {"savereceived=1", false, &ParamSettings::SaveReceivedOn},
        {"testswitch=1", false, &ParamSettings::TestSwitchOn},
        {"postverify=1", false, &ParamSettings::PostVerifyOn},
        {"mailverify=1", false, &ParamSettings::MailVerifyOn},
    };
    struct Colour
    {
        const char* key;
        std::uint32_t bgr;
    };
    static const Colour colours[] = {
        {"color=0", 0xFFFFFF}, {"color=1", 0xF0FBFF}, {"color=2", 0xFFE5E2}};

    MainPassResult result;
    for (const QString& line : lines) {
        const QString trimmed = trimControl(line);
        // The blank test must stay first, since front() on an empty line is undefined.
        if (trimmed.isEmpty() || line.front() == QLatin1Char('#') ||
            line.front() == QLatin1Char(';'))
            continue;
        const QString lowered = trimControl(lowerAscii(line));

        for (const Switch& s : switches) {
            const QString key = QLatin1String(s.key);
            if (s.lowerCased ? lowered == key : trimmed == key)
                settings.*s.field = true;
        }
        if (lowered.contains(QLatin1String("externalexe="))) {
            // 12 is the length of "externalexe=". The value is not trimmed, so a blank at the end
            // of the line becomes part of the path.
            const QString path = ExpandDotPath(line.mid(12, kPathMax));
            if (fileExists(path))
                settings.ExternalExePath = path;
        }
        if (trimmed == QLatin1String("displaynym=1"))
            result.DisplayNym = true;
        if (line.startsWith(QLatin1String("stunneldelay=")))
            settings.StunnelDelayMs = stunnelDelayFromLine(line);
        // A key with nothing after it replaces the default with an empty text; the same holds for
        // the address below.
        if (const auto domain = valueAfterPrefix(line, QStringLiteral("nymserverdomain=")))
            settings.NymServerDomain = trimControl(*domain);
        if (const auto address = valueAfterPrefix(line, QStringLiteral("nymconfigaddress=")))
            settings.NymConfigAddress = trimControl(*address);
        for (const Colour& c : colours) {
            // Without a matching line, such as with "color=3", BackgroundBgr stays unset and not
            // zero.
            if (trimmed == QLatin1String(c.key))
                result.BackgroundBgr = c.bgr;
        }
    }
    return result;
}

QStringList readGpgHomeDirOpt(const QStringList& lines, bool userDefGpgPaths)
{
    if (!userDefGpgPaths)
        return {};
    QStringList option;
    for (const QString& line : lines) {
        if (isEmptyOrHashComment(line) || !lowerAscii(line).contains(QLatin1String("gnupghome=")))
            continue;
        // The key is found in any letter case, and the value starts after the first "=" of the
        // original line, so the folder keeps its case.
        const QString folder =
            ExpandDotPath(line.mid(line.indexOf(QLatin1Char('=')) + 1, kPathMax));
        // A later "gnupghome=" without a value clears the option that an earlier line set.
        option =
            folder.isEmpty() ? QStringList() : QStringList{QStringLiteral("--homedir"), folder};
    }
    return option;
}

GpgPathKeys readGpgPathKeys(const QStringList& lines)
{
    GpgPathKeys keys;
    const struct
    {
        const char* key;
        QString GpgPathKeys::*field;
    } table[] = {{"gnupgpath=", &GpgPathKeys::GpgExePath},
                 {"pubkeyringpath=", &GpgPathKeys::PubKeyringPath},
                 {"seckeyringpath=", &GpgPathKeys::SecKeyringPath}};
    for (const QString& line : lines) {
        // The table ties each key to its field, so a further path key needs only a member and a
        // row.
        for (const auto& entry : table) {
            if (const auto value = valueAfterPrefix(line, QLatin1String(entry.key)))
                keys.*entry.field = ExpandDotPath(value->left(kPathMax));
        }
    }
    return keys;
}

QStringList readParamFileLines()
{
    QFile file(programFolder() + QStringLiteral("param.txt"));
    // Gives the same result as an empty file, so the passes run over no lines and leave the
    // defaults.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return splitParamText(file.readAll());
}

} // namespace vl
