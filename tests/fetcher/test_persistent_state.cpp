/*
 * Checks how property values become texts, go into an INI section and come back, and which
 * property names take part, all without a real window. A FakeComponent hands out properties whose
 * getter and setter work on its own map, and namesOf() turns a name list into the filter that
 * saving and loading ask. The last test covers the helpers for address lists and the command line
 * switch. Each test builds its own objects, so their order does not matter.
 */
#include "persistent_state.h"
#include "stat_sources.h"

#include <gtest/gtest.h>

using namespace vl;

namespace {

// A component whose properties live in a variant map, so every kind can be tried.
struct FakeComponent
{
    QMap<QString, QVariant> values;

    // Both closures keep a pointer to this component, so it must stay in place and outlive every
    // property made from it. A name without a value reads as an invalid QVariant.
    PublishedProperty property(const QString& name, PropertyKind kind)
    {
        return {name, kind, [this, name] { return values.value(name); },
                [this, name](const QVariant& v) { values[name] = v; }};
    }
};

IsPersistedFunction namesOf(const PersistedNames& names)
{
    // The list is held by reference: it must outlive the returned function, and names added later
    // count too.
    return [&names](const QString& c, const QString& p) { return names.isPersisted(c, p); };
}

} // namespace

TEST(PersistentState, ApplicationTitleAndIniFileName)
{
    // The title is the file name up to its first dot, with the first letter kept and the rest in
    // lower case. So "PINGROVE" gives "Pingrove", "mIXED.Name" gives "mixed" and "pin.grove.bin"
    // gives "pin".
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/vl/Mixmaster/pingrove", "pingrove"}, {"/opt/vl/Mixmaster/PINGROVE", "Pingrove"},
        {"/opt/vl/Mixmaster/pin.grove.bin", "pin"}, {"/opt/vl/Mixmaster/mIXED.Name", "mixed"},
        {"/opt/vl/Mixmaster/Ping.Rove", "Ping"},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(applicationTitleFor(QString::fromUtf8(path)), QString::fromUtf8(title)) << path;
    EXPECT_EQ(persistentIniPath(QStringLiteral("/opt/vl/Mixmaster/"), QStringLiteral("Pingrove")),
              QStringLiteral("/opt/vl/Mixmaster/Pingrove.ini"));
}

TEST(PersistentState, ValueTextsByKind)
{
    struct Case
    {
        const char* name;
        PropertyKind kind;
        QVariant value;
        const char* text;
    };
    // A property of kind Other has no text form, so 3.5 gives an empty text.
    const Case cases[] = {
        {"Text", PropertyKind::Text, QStringLiteral("http://a.example/"), "http://a.example/"},
        {"Checked", PropertyKind::Boolean, true, "TRUE"},
        {"Checked", PropertyKind::Boolean, false, "FALSE"},
        {"Tag", PropertyKind::Integer, -42, "-42"},
        {"PasswordChar", PropertyKind::Character, QChar(u'*'), "*"},
        {"Position", PropertyKind::Other, 3.5, ""},
    };
    for (const Case& c : cases) {
        FakeComponent component;
        component.values[QString::fromUtf8(c.name)] = c.value;
        EXPECT_EQ(PropValueToText(component.property(QString::fromUtf8(c.name), c.kind)),
                  QString::fromUtf8(c.text))
            << c.name;
    }
}

TEST(PersistentState, TextsThatDoNotFitTheKindLeaveTheValueAlone)
{
    struct Case
    {
        PropertyKind kind;
        const char* text;
        QVariant before, after;
    };
    // Only the exact word "TRUE" switches a Boolean on; "true" and "1" do not. A number must fit
    // as a whole, so "17x" leaves the 3 in place, while a character property takes the first
    // character of a longer text.
    const Case cases[] = {
        {PropertyKind::Boolean, "TRUE", false, true},
        {PropertyKind::Boolean, "FALSE", true, false},
        {PropertyKind::Boolean, "true", false, false},
        {PropertyKind::Boolean, "1", false, false},
        {PropertyKind::Integer, "17", 3, 17},
        {PropertyKind::Integer, "17x", 3, 3},
        {PropertyKind::Character, "#abc", QChar(u'*'), QChar(u'#')},
        {PropertyKind::Other, "2.5", 1.0, 1.0},
    };
    for (const Case& c : cases) {
        FakeComponent component;
        component.values[QStringLiteral("P")] = c.before;
        TextToPropValue(component.property(QStringLiteral("P"), c.kind), QString::fromUtf8(c.text));
        EXPECT_EQ(component.values[QStringLiteral("P")], c.after) << c.text;
    }
}

TEST(PersistentState, NamesApplyToEveryClassOrToTheirOwnClass)
{
    PersistedNames names;
    for (const char* n : {"Text", "Checked", "TFlatButton.Caption", "Position"})
        names.add(QLatin1String(n));
    // The names come back sorted by character code, not in the order added: "TFlatButton.Caption"
    // stands before "Text" because a capital F sorts before a small e.
    EXPECT_EQ(names.names(), (QStringList{"Checked", "Position", "TFlatButton.Caption", "Text"}));
    // A plain name holds for any class, here TEdit. A name with a class in front holds for that
    // class alone, so Caption counts for TFlatButton but not for TLabel.
    EXPECT_TRUE(names.isPersisted(QStringLiteral("TEdit"), QStringLiteral("Text")));
    EXPECT_TRUE(names.isPersisted(QStringLiteral("TFlatButton"), QStringLiteral("Caption")));
    EXPECT_FALSE(names.isPersisted(QStringLiteral("TLabel"), QStringLiteral("Caption")));
}

TEST(PersistentState, OnlyNonEmptyTextsAreWrittenAndApplied)
{
    PersistedNames names;
    names.add(QStringLiteral("Text"));
    names.add(QStringLiteral("Hint"));
    FakeComponent edit;
    edit.values[QStringLiteral("Text")] = QString();
    edit.values[QStringLiteral("Hint")] = QStringLiteral("designed");
    // These properties read and write the map in edit, so the same list serves for saving and,
    // further down, for loading, where the results show up in edit.values.
    const QList<PublishedComponent> components{
        {QStringLiteral("Edit7"),
         QStringLiteral("TEdit"),
         {edit.property(QStringLiteral("Text"), PropertyKind::Text),
          edit.property(QStringLiteral("Hint"), PropertyKind::Text)}}};

    IniFile ini;
    ini.setValue(QStringLiteral("Form1"), QStringLiteral("Edit7.Text"), QStringLiteral("/kept/"));
    saveComponentValues(ini, QStringLiteral("Form1"), components, namesOf(names));
    // The emptied text keeps the value an earlier run stored.
    EXPECT_EQ(ini.value(QStringLiteral("Form1"), QStringLiteral("Edit7.Text")),
              QStringLiteral("/kept/"));
    // Keys follow the property names' order within a component.
    EXPECT_EQ(ini.keys(QStringLiteral("Form1")), (QStringList{"Edit7.Text", "Edit7.Hint"}));

    // Of two persisted properties only the first has a stored value: the second keeps its own.
    IniFile stored;
    stored.setValue(QStringLiteral("Form1"), QStringLiteral("Edit7.Text"), QStringLiteral("/a/"));
    // The key exists but its text is empty, which loading treats like a missing entry; otherwise
    // the designed hint would be wiped.
    stored.setValue(QStringLiteral("Form1"), QStringLiteral("Edit7.Hint"), QString());
    loadComponentValues(stored, QStringLiteral("Form1"), components, namesOf(names));
    EXPECT_EQ(edit.values[QStringLiteral("Text")], QStringLiteral("/a/"));
    EXPECT_EQ(edit.values[QStringLiteral("Hint")], QStringLiteral("designed"));
}

TEST(PersistentState, BoundsThatAreMissingOrNotNumbersReadAsZero)
{
    IniFile ini;
    ini.setValue(QStringLiteral("Form1"), QStringLiteral("Top"), QStringLiteral("12"));
    ini.setValue(QStringLiteral("Form1"), QStringLiteral("Width"), QStringLiteral("wide"));
    // Top is a number, Width is not, and Left and Height are missing. All but Top come back as 0,
    // so a caller cannot tell a missing bound from a stored zero.
    const FormBounds b = readFormBounds(ini, QStringLiteral("Form1"));
    EXPECT_EQ(b.top, 12);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.height, 0);
}

TEST(StatSources, UrlItemsPingerAddressAndTheSwitch)
{
    // Items of four or more characters get a closing slash unless they have one: "abcd" becomes
    // "abcd/", but "abc" and the empty item stay as they are. No item is dropped, so positions in
    // the list are kept.
    EXPECT_EQ(statUrlItems({"http://a.example/x", "abcd", "abc", "", "http://b/"}),
              (QStringList{"http://a.example/x/", "abcd/", "abc", "", "http://b/"}));
    // Blank lines are skipped, and spaces and tabs around the address are cut off.
    EXPECT_EQ(pingerAddressFrom({"", "  ", "  http://p.example/allpingers.txt\t", "", " "}),
              QStringLiteral("http://p.example/allpingers.txt"));

    // Only the first argument counts. It is compared without regard to case but as a whole word,
    // so "-autoupdatex" does not switch the update on.
    const std::pair<QStringList, bool> switches[] = {
        {{"-autoupdate"}, true},
        {{"-AutoUpdate"}, true},
        {{"-AUTOUPDATE", "x"}, true},
        {{"x", "-autoupdate"}, false},
        {{}, false},
        {{"-autoupdatex"}, false},
    };
    for (const auto& [args, expected] : switches)
        EXPECT_EQ(isAutoUpdateSwitch(args), expected) << args.join(' ').toStdString();
}
