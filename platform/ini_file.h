#pragma once

#include <QList>
#include <QString>

namespace vl {

// A plain INI file of raw "key=value" lines, kept as read: sections, unknown keys and comment
// lines survive a load and save. Keys are compared exactly; a key is everything before the first
// "=" of its line and the value everything after it, neither unquoted nor unescaped. Saving
// writes a new file and renames it over the old one, so a failed save leaves the old file whole.
class IniFile
{
public:
    // Reads the file; a missing or unreadable file gives an empty IniFile and false.
    bool load(const QString& path);
    // Writes the whole file atomically with CR LF line ends; false with errorString() set.
    bool save(const QString& path);

    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key,
                  const QString& defaultValue = QString()) const;
    // Sets the value, appending the key to its section (and the section to the file) when new.
    void setValue(const QString& section, const QString& key, const QString& value);
    // Removes the key; true when it was there.
    bool remove(const QString& section, const QString& key);

    QStringList sections() const;
    QStringList keys(const QString& section) const;
    QString errorString() const { return error_; }

private:
    struct Line
    {
        QString key; // empty for a comment or blank line, kept verbatim in raw
        QString value;
        QString raw;
    };
    struct Section
    {
        QString name; // empty for the lines before the first section header
        QList<Line> lines;
    };

    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;

    QList<Section> sections_;
    QString error_;
};

} // namespace vl
