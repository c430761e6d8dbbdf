#pragma once

#include "ini_file.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace vl {

// The title the platform derives from the program file's name when a program sets none: the
// name cut before its first ".", every character after the first in lower case.
QString applicationTitleFor(const QString& programFilePath);

// A form's state file: beside the program file, named after the application title.
QString persistentIniPath(const QString& programFolder, const QString& applicationTitle);

// How a property's value turns into the text kept in the INI file.
enum class PropertyKind
{
    Text,
    Boolean,
    Integer,
    Character,
    Other // floating point, enumerations, sets, objects: never kept
};

// One published property of a component, read and written through its accessors.
struct PublishedProperty
{
    QString name; // the published name, e.g. "Text"
    PropertyKind kind = PropertyKind::Other;
    std::function<QVariant()> read;
    std::function<void(const QVariant&)> write;
};

// A component the form owns, with the published properties that may be kept.
struct PublishedComponent
{
    QString name;      // the component name, e.g. "Edit7"
    QString className; // e.g. "TEdit"
    QList<PublishedProperty> properties;
};

// "TRUE"/"FALSE" for Booleans, decimal for integers, the value for texts and characters, and an
// empty text (nothing kept) for every other kind.
QString PropValueToText(const PublishedProperty& property);
// Applies a kept text; a text that does not fit the kind leaves the property as it was.
void TextToPropValue(const PublishedProperty& property, const QString& text);

// The bounds kept in the INI file; 0 means "not stored" and is never applied.
struct FormBounds
{
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
};

// The persisted-name list: property names that apply to every component, or "Class.Property"
// names that apply to one class only. Kept sorted.
class PersistedNames
{
public:
    void add(const QString& name);
    bool isPersisted(const QString& className, const QString& propertyName) const;
    const QStringList& names() const { return names_; }

private:
    QStringList names_;
};

FormBounds readFormBounds(const IniFile& ini, const QString& section);
void writeFormBounds(IniFile& ini, const QString& section, const FormBounds& bounds);

// Reads or writes the kept values of the components, in the components' order and, within a
// component, in the order of the property names. Only non-empty texts are written or applied:
// an emptied value keeps what an earlier run stored.
using IsPersistedFunction = std::function<bool(const QString& className, const QString& property)>;
void loadComponentValues(const IniFile& ini, const QString& section,
                         const QList<PublishedComponent>& components,
                         const IsPersistedFunction& isPersisted);
void saveComponentValues(IniFile& ini, const QString& section,
                         const QList<PublishedComponent>& components,
                         const IsPersistedFunction& isPersisted);

} // namespace vl
