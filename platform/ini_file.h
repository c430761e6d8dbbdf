#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace vl {

// A plain INI file of raw "key=value" lines, kept as read: sections (a header "[]" included),
// unknown keys and comment lines survive a load and save, and every line the program did not
// change is written back byte for byte, whatever its encoding. Keys are compared exactly; a key
// is everything before the first "=" of its line and the value everything after it, neither
// unquoted nor unescaped. A line is read as UTF-8 when it is valid UTF-8 and as Latin-1
// otherwise (a file carried over from a system that wrote its own code page). Saving goes
// through saveFile, so a failed save leaves the old file whole.
class IniFile
{
public:
    // Reads the file; a missing or unreadable file gives an empty IniFile and false.
    bool load(const QString& path);
    // Writes the whole file atomically with CR LF line ends; false with errorString() set.
    // A changed or new line is written in UTF-8, or in Latin-1 where the file was not UTF-8 and
    // the line's text fits it.
    bool save(const QString& path);

    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key,
                  const QString& defaultValue = QString()) const;
    // Sets the value, appending the key to its section (and the section to the file) when new.
    void setValue(const QString& section, const QString& key, const QString& value);
    // Removes the key; true when it was there.
    bool remove(const QString& section, const QString& key);

    // The names of the sections that have a header, in file order; "[]" gives an empty name.
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    QString errorString() const { return error_; }

private:
    struct Line
    {
        QString key; // empty for a comment, blank or other line
        QString value;
        QByteArray raw; // the line as read, without its line end
        bool edited = false;
    };
    struct Section
    {
        QString name; // empty for the lines before the first header, and for "[]"
        std::optional<QByteArray> header; // as read; none before the first header
        QList<Line> lines;
    };

    // The section of that name; "" is the part before the first header.
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;
    QByteArray encode(const QString& text) const;

    QList<Section> sections_;
    QByteArray bom_;      // a UTF-8 byte order mark the file began with
    bool latin1_ = false; // some line was not valid UTF-8
    QString error_;
};

} // namespace vl
