#include "ini_file.h"

#include "save_file.h"
#include "text_decoding.h"

#include <QFile>

namespace vl {
namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

} // namespace

bool IniFile::load(const QString& path)
{
    // Cleared before the file is opened, so a failed load leaves nothing of an earlier one behind.
    sections_.clear();
    bom_.clear();
    latin1_ = false;
    error_.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith(kUtf8Bom)) {
        bom_ = bytes.left(3);
        bytes.remove(0, 3);
    }
    // The nameless part before the first header always exists from here on, so sections_.last() is
    // valid for each line below.
    sections_.append(Section{});
    for (QByteArray raw : bytes.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        bool lineLatin1 = false;
        const QString line = utf8OrLatin1(raw, &lineLatin1);
        latin1_ = latin1_ || lineLatin1;
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            sections_.append(Section{trimmed.mid(1, trimmed.size() - 2), raw, {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const bool comment =
            trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
        // A line that begins with "=" has no key and is kept as raw bytes only. The key is cut
        // from the untrimmed line, so "a =1" has the key "a " with its space.
        if (eq > 0 && !comment)
            sections_.last().lines.append(Line{line.left(eq), line.mid(eq + 1), raw});
        else
            sections_.last().lines.append(Line{QString(), QString(), raw});
    }
    // The split leaves one empty piece after the last line end.
    auto& last = sections_.last().lines;
    // "a=1\r\n" splits into "a=1\r" and an empty piece; keeping that piece would add a blank line
    // at each save.
    if (!last.isEmpty() && last.last().key.isEmpty() && last.last().raw.isEmpty())
        last.removeLast();
    return true;
}

QByteArray IniFile::encode(const QString& text) const
{
    return textBytes(text, latin1_);
}

bool IniFile::save(const QString& path)
{
    QByteArray out = bom_;
    for (const Section& s : sections_) {
        if (s.header)
            out += *s.header + "\r\n";
        for (const Line& l : s.lines) {
            out += l.edited ? encode(l.key + QLatin1Char('=') + l.value) : l.raw;
            out += "\r\n";
        }
    }
    // Only a mark the file began with is one: a first line that begins with those bytes (after
    // the line above it was removed) would be read back as a mark, so a real mark goes before it.
    if (bom_.isEmpty() && out.startsWith(kUtf8Bom))
        out.prepend(kUtf8Bom);
    const SaveResult saved = saveFile(path, out);
    error_ = saved.error;
    return saved.ok;
}

// The first section of that name wins. The pointer goes into sections_ and is no longer valid once
// a section is appended.
IniFile::Section* IniFile::findSection(const QString& name)
{
    for (Section& s : sections_)
        if (s.name == name)
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    for (const Section& s : sections_)
        if (s.name == name)
            return &s;
    return nullptr;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (!l.key.isEmpty() && l.key == key)
                return true;
    return false;
}

QString IniFile::value(const QString& section, const QString& key,
                       const QString& defaultValue) const
{
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (!l.key.isEmpty() && l.key == key)
                return l.value;
    return defaultValue;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    Section* s = findSection(section);
    if (!s) {
        sections_.append(
            Section{section, encode(QLatin1Char('[') + section + QLatin1Char(']')), {}});
        // Taken after the append, as the list may have moved its elements.
        s = &sections_.last();
    }
    for (Line& l : s->lines)
        if (!l.key.isEmpty() && l.key == key) {
            // Setting the value a line already has leaves it unedited, so its original bytes are
            // written back.
            if (l.value != value) {
                l.value = value;
                l.edited = true;
            }
            return;
        }
    // New keys go after the section's last key, before any blank lines that end it.
    qsizetype at = s->lines.size();
    // With the lines a=1, b=2 and a blank one, at goes from 3 to 2 and the new key lands after
    // b=2. A comment line stops the walk.
    while (at > 0 && s->lines[at - 1].key.isEmpty() && s->lines[at - 1].raw.trimmed().isEmpty())
        --at;
    // There are no raw bytes for a new line; the edited mark makes save() build it from key and
    // value.
    s->lines.insert(at, Line{key, value, QByteArray(), true});
}

bool IniFile::remove(const QString& section, const QString& key)
{
    if (Section* s = findSection(section))
        for (qsizetype i = 0; i < s->lines.size(); ++i)
            if (!s->lines[i].key.isEmpty() && s->lines[i].key == key) {
                // Only the first match goes, and the return right after it means the shifted
                // indexes are not used again.
                s->lines.removeAt(i);
                return true;
            }
    return false;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Section& s : sections_)
        if (s.header)
            names.append(s.name);
    return names;
}

// In file order; a key that occurs twice is listed twice, though value() returns only the first.
QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (!l.key.isEmpty())
                names.append(l.key);
    return names;
}

} // namespace vl
