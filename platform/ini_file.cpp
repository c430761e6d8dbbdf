#include "ini_file.h"

#include <QFile>
#include <QSaveFile>

namespace vl {

bool IniFile::load(const QString& path)
{
    sections_.clear();
    error_.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = file.errorString();
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    sections_.append(Section{});
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            sections_.append(Section{trimmed.mid(1, trimmed.size() - 2), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const bool comment =
            trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
        if (eq > 0 && !comment)
            sections_.last().lines.append(Line{line.left(eq), line.mid(eq + 1), QString()});
        else
            sections_.last().lines.append(Line{QString(), QString(), line});
    }
    // The split leaves one empty piece after the last line end.
    auto& last = sections_.last().lines;
    if (!last.isEmpty() && last.last().key.isEmpty() && last.last().raw.isEmpty())
        last.removeLast();
    return true;
}

bool IniFile::save(const QString& path)
{
    QByteArray out;
    for (const Section& s : sections_) {
        if (!s.name.isEmpty())
            out += '[' + s.name.toUtf8() + "]\r\n";
        for (const Line& l : s.lines) {
            out += l.key.isEmpty() ? l.raw.toUtf8() : (l.key + QLatin1Char('=') + l.value).toUtf8();
            out += "\r\n";
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        error_ = file.errorString();
        return false;
    }
    return true;
}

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
        sections_.append(Section{section, {}});
        s = &sections_.last();
    }
    for (Line& l : s->lines)
        if (!l.key.isEmpty() && l.key == key) {
            l.value = value;
            return;
        }
    // New keys go after the section's last key, before any blank lines that end it.
    qsizetype at = s->lines.size();
    while (at > 0 && s->lines[at - 1].key.isEmpty() && s->lines[at - 1].raw.trimmed().isEmpty())
        --at;
    s->lines.insert(at, Line{key, value, QString()});
}

bool IniFile::remove(const QString& section, const QString& key)
{
    if (Section* s = findSection(section))
        for (qsizetype i = 0; i < s->lines.size(); ++i)
            if (!s->lines[i].key.isEmpty() && s->lines[i].key == key) {
                s->lines.removeAt(i);
                return true;
            }
    return false;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Section& s : sections_)
        if (!s.name.isEmpty())
            names.append(s.name);
    return names;
}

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
