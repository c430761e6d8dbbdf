/*
 * Converts form bounds and component properties to and from INI texts. Loading and saving both go
 * through forEachPersisted, which filters properties with the caller's test and builds the
 * "Component.Property" key, so the two directions agree on names and order. PropValueToText and
 * TextToPropValue then do the conversion by kind. An empty text means "nothing to keep" on the way
 * out and "nothing stored" on the way in.
 */
#include "persistent_state.h"

#include <QFileInfo>
#include <algorithm>

namespace vl {

QString applicationTitleFor(const QString& programFilePath)
{
    // "PINGROVE.x86.bin" is cut at its first dot to "PINGROVE" and becomes "Pingrove"; a name
    // without a dot is used whole.
    const QString name = QFileInfo(programFilePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    return stem.left(1) + stem.mid(1).toLower();
}

QString persistentIniPath(const QString& programFolder, const QString& applicationTitle)
{
    return programFolder + applicationTitle + QStringLiteral(".ini");
}

QString PropValueToText(const PublishedProperty& property)
{
    // A property without a reader gives an empty text, which saveComponentValues skips, so any
    // stored value stays.
    if (!property.read)
        return {};
    const QVariant value = property.read();
    switch (property.kind) {
    case PropertyKind::Text:
        return value.toString();
    case PropertyKind::Boolean:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case PropertyKind::Integer:
        return QString::number(value.toLongLong());
    case PropertyKind::Character:
        return QString(value.toChar());
    case PropertyKind::Other:
        break;
    }
    return {};
}

void TextToPropValue(const PublishedProperty& property, const QString& text)
{
    if (!property.write)
        return;
    switch (property.kind) {
    case PropertyKind::Text:
        property.write(text);
        break;
    case PropertyKind::Boolean:
        // The comparison is exact: "true" or "1" matches neither text and leaves the property
        // unchanged.
        if (text == QStringLiteral("TRUE"))
            property.write(true);
        else if (text == QStringLiteral("FALSE"))
            property.write(false);
        break;
    case PropertyKind::Integer: {
        bool ok = false;
        // Text that is not a decimal number, or is outside the range of int, clears ok, and the
        // property keeps its value instead of becoming 0.
        const int number = text.toInt(&ok);
        if (ok)
            property.write(number);
        break;
    }
    case PropertyKind::Character:
        // Just the first character is applied; front() must not be called on an empty string.
        if (!text.isEmpty())
            property.write(text.front());
        break;
    case PropertyKind::Other:
        break;
    }
}

void PersistedNames::add(const QString& name)
{
    // Inserting at the lower bound keeps the list sorted, which the binary searches in isPersisted
    // depend on. A name already present is found at that position and not added twice.
    const auto at = std::lower_bound(names_.begin(), names_.end(), name);
    if (at == names_.end() || *at != name)
        names_.insert(at, name);
}

bool PersistedNames::isPersisted(const QString& className, const QString& propertyName) const
{
    // A bare "Text" matches the property in every class; "TEdit.Text" matches it in TEdit alone.
    // Letter case counts in both.
    return std::binary_search(names_.begin(), names_.end(), propertyName) ||
           std::binary_search(names_.begin(), names_.end(),
                              className + QLatin1Char('.') + propertyName);
}

FormBounds readFormBounds(const IniFile& ini, const QString& section)
{
    // A missing key or a value that is not a number counts as 0, which is never applied.
    const auto number = [&](const char* key) {
        return ini.value(section, QLatin1String(key)).trimmed().toInt();
    };
    return {number("Top"), number("Left"), number("Width"), number("Height")};
}

void writeFormBounds(IniFile& ini, const QString& section, const FormBounds& bounds)
{
    ini.setValue(section, QStringLiteral("Top"), QString::number(bounds.top));
    ini.setValue(section, QStringLiteral("Left"), QString::number(bounds.left));
    ini.setValue(section, QStringLiteral("Width"), QString::number(bounds.width));
    ini.setValue(section, QStringLiteral("Height"), QString::number(bounds.height));
}

namespace {

template <typename Visit>
void forEachPersisted(const QList<PublishedComponent>& components,
                      const IsPersistedFunction& isPersisted, Visit visit)
{
    for (const PublishedComponent& component : components) {
        // Pointers are sorted instead of the properties, as the component list is const; they stay
        // valid because the list is not changed during the visit.
        QList<const PublishedProperty*> properties;
        for (const PublishedProperty& p : component.properties)
            properties.append(&p);
        // Properties sharing a name keep their published order, so the order of visits is fully
        // determined.
        std::stable_sort(properties.begin(), properties.end(),
                         [](const auto* a, const auto* b) { return a->name < b->name; });
        for (const PublishedProperty* p : properties)
            if (isPersisted(component.className, p->name))
                visit(component.name + QLatin1Char('.') + p->name, *p);
    }
}

} // namespace

void loadComponentValues(const IniFile& ini, const QString& section,
                         const QList<PublishedComponent>& components,
                         const IsPersistedFunction& isPersisted)
{
    forEachPersisted(components, isPersisted, [&](const QString& key, const PublishedProperty& p) {
        // A missing key and a key stored empty are treated alike: the property keeps the value the
        // form gave it when it was built.
        const QString text = ini.value(section, key);
        if (!text.isEmpty())
            TextToPropValue(p, text);
    });
}

void saveComponentValues(IniFile& ini, const QString& section,
                         const QList<PublishedComponent>& components,
                         const IsPersistedFunction& isPersisted)
{
    forEachPersisted(components, isPersisted, [&](const QString& key, const PublishedProperty& p) {
        // Clearing a text field therefore does not clear its stored value: if "abc" was kept
        // earlier, "abc" comes back at the next start.
        const QString text = PropValueToText(p);
        if (!text.isEmpty())
            ini.setValue(section, key, text);
    });
}

} // namespace vl
