/*
 * Checks the path from gpg's colon listing to the key lists of the main window in three steps:
 * parsing the text, choosing and removing keys, and the start-up listing with real gpg. The first
 * two are fed from tables of hand-written records and keys and need no gpg. The window tests write
 * param.txt and vesperline.ini into a test program folder, build the form and then call
 * AcquireGpgKeys, in that order. Results are read from two combo boxes with matching rows, from
 * gpgOptions and from recorders that replace the form's own calls.
 */
#include "credential_store.h"
#include "gpg/gpg_keys.h"
#include "gpg/gpg_locator.h"
#include "gpg_test_home.h"
#include "startup/program_folder.h"
#include "ui/gpg_startup.h"
#include "ui/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace vl {
namespace {

using test::GpgTestHome;
using test::GpgTestKeys;

// Records as gpg 2.2 writes them with "--with-colons --fixed-list-mode --with-secret".
QString pub(const char* keyId, bool secret = false)
{
    // Field 5 is the long key ID and field 15 the secret-key mark: "+" when the secret half is
    // here, empty when it is not.
    return QStringLiteral("pub:u:255:22:%1:1797863534:::u:::scESC:::%2::ed25519:::0:\n")
        .arg(QLatin1String(keyId), secret ? QStringLiteral("+") : QString());
}
QString fpr(const char* fingerprint)
{
    return QStringLiteral("fpr:::::::::%1:\n").arg(QLatin1String(fingerprint));
}
QString uid(const char* userId)
{
    return QStringLiteral("uid:u::::1797863534::C065E3E601B40E3D19E0F8FCEB9C69D6DE799154::%1::::::"
                          "::::0:\n")
        .arg(QString::fromLatin1(userId)); // the runner hands over one character per byte
}
// A subkey brings its own fpr record, which must not replace the primary key's fingerprint. uses
// goes into field 12, "e" to encrypt and "s" to sign. token goes into field 15, where "#" means
// the secret part is absent and a serial number that it is on a card.
QString sub(const char* uses = "e", const char* token = "+")
{
    return QStringLiteral("sub:u:255:18:30BA9D8D14D04346:1797863534::::::%1:::%2::cv25519::\n"
                          "fpr:::::::::5F4A6E6AED54509D44FCF2ED30BA9D8D14D04346:\n")
        .arg(QLatin1String(uses), QLatin1String(token));
}
// A primary key whose secret half is kept offline: gpg lists a stub.
QString stubPub(const char* keyId)
{
    // Without a secret mark, five colons stand before "ed25519", and the replacement puts "#" into
    // field 15. A record made with "+" has no such run of colons and would stay unchanged.
    return QString(pub(keyId))
        .replace(QStringLiteral(":::::ed25519"), QStringLiteral(":::#::ed25519"));
}

} // namespace

// GoogleTest finds this through the namespace of ListedKey, so it has to stand outside the unnamed
// namespace. A failed comparison then prints readable fields.
void PrintTo(const ListedKey& k, std::ostream* os)
{
    *os << "{" << k.name.toStdString() << " / " << k.keyId.toStdString() << " / "
        << k.email.toStdString() << " / " << k.fingerprint.toStdString()
        << (k.secretKey ? " / secret}" : "}");
}

namespace {

struct ListingCase
{
    const char* name;
    QString listing;
    QList<ListedKey> expected;
};

// The key ID kept is the last eight digits of the long one: F7FC5E9E817FA4CE becomes 817FA4CE. A
// key is taken at its first user ID, so a pub and fpr without a uid add nothing, a second uid
// changes nothing, and a uid that comes after a subkey is too late.
TEST(KeyListing, MapsColonRecordsOntoTheDesignedFields)
{
    const ListingCase cases[] = {
        {"one key with its subkey",
         QStringLiteral("tru:o:1:1797863534:1:3:1:5\n") + pub("F7FC5E9E817FA4CE", true) +
             fpr("2642F2FC6028A319442811A5F7FC5E9E817FA4CE") + uid("Alice Smith <alice@ex.org>") +
             sub(),
         {{"Alice Smith", "817FA4CE", "alice@ex.org", "2642F2FC6028A319442811A5F7FC5E9E817FA4CE",
           true}}},
        {"only the first user ID counts",
         pub("1111111122222222") + fpr("AAAA") + uid("First <first@ex.org>") +
             uid("Second <second@ex.org>"),
         {{"First", "22222222", "first@ex.org", "AAAA", false}}},
        {"a user ID without \"<\" gives no name and no address",
         pub("1111111122222222") + fpr("AAAA") + uid("NoAddress Key"),
         {{"", "22222222", "", "AAAA", false}}},
        {"escaped colon and backslash, UTF-8, no blank before \"<\"",
         pub("1111111122222222") + fpr("AAAA") + uid("M\\x3aller \\x5c J\xc3\xb6rg<m@ex.org>"),
         {{QString::fromUtf8("M:ller \\ J\xc3\xb6rg"), "22222222", "m@ex.org", "AAAA", false}}},
        {"a user ID with \">\" before \"<\"",
         pub("1111111122222222") + fpr("AAAA") + uid("a>b <c@ex.org"),
         {{"a>b", "22222222", "", "AAAA", false}}},
        {"a \"pub\" as the last record adds no key",
         pub("1111111122222222") + fpr("AAAA") + uid("Kept <k@ex.org>") + pub("3333333344444444") +
             fpr("BBBB"),
         {{"Kept", "22222222", "k@ex.org", "AAAA", false}}},
        {"an offline primary key signs through its signing subkey",
         stubPub("1111111122222222") + fpr("AAAA") + uid("Off <o@ex.org>") + sub("e") + sub("s") +
             pub("3333333344444444") + fpr("BBBB") + uid("Enc <e@ex.org>") + sub("e") +
             sub("s", "#"),
         {{"Off", "22222222", "o@ex.org", "AAAA", true},
          {"Enc", "44444444", "e@ex.org", "BBBB", false}}},
        {"a signing subkey on a card",
         stubPub("1111111122222222") + fpr("AAAA") + uid("Card <c@ex.org>") +
             sub("s", "D2760001240100000006123456780000"),
         {{"Card", "22222222", "c@ex.org", "AAAA", true}}},
        {"a key whose user IDs are all past its subkey adds no key",
         pub("1111111122222222") + fpr("AAAA") + sub() + uid("Late <l@ex.org>"),
         {}},
        {"CR LF, gpg's own lines in the merged output",
         QStringLiteral("gpg: checking the trustdb\r\n") +
             QString(pub("5555555566666666", true) + fpr("CCCC") + uid("Win <w@ex.org>"))
                 .replace(QStringLiteral("\n"), QStringLiteral("\r\n")) +
             QStringLiteral("gpg: depth: 0  valid:   1\r\n"),
         {{"Win", "66666666", "w@ex.org", "CCCC", true}}},
        {"an empty listing", QString(), {}},
    };
    for (const ListingCase& c : cases)
        EXPECT_EQ(parseKeyListing(c.listing), c.expected) << c.name;
}

// The address is the same for each key and the fingerprint is made from the ID, so the cases
// differ by name, ID and secret half alone.
ListedKey key(const char* name, const char* id, bool secret = false)
{
    return {QString::fromUtf8(name), QLatin1String(id), QStringLiteral("a@b"),
            QStringLiteral("FP") + QLatin1String(id), secret};
}

QStringList namesOf(const KeyLists& lists)
{
    QStringList names;
    for (const ListedKey& k : lists.keys)
        names.append(k.name + QLatin1Char('/') + k.keyId);
    return names;
}

// The user's key is picked from the full list before removal, so removing "Alice" takes that row
// away while userKey still holds AAAA0001. The pick needs the exact name and a secret half, and
// the last match wins. The removal text is split at commas, trimmed and matched against name and
// ID with letter case: "Bob, CCCC0003" removes two keys, "bob,cccc0003" none.
TEST(KeyRules, ChooseTheUsersKeyAndRemoveByNameIdAndEmptyName)
{
    struct Case
    {
        const char* name;
        QList<ListedKey> keys;
        QString userKeyName;
        QString removeKeyNames;
        QStringList expected;
        QString userKeyId; // empty: not found
    };
    const QList<ListedKey> three = {key("Alice", "AAAA0001", true), key("Bob", "BBBB0002"),
                                    key("Carol", "CCCC0003")};
    // Nameless keys go even when the removal text is empty: of "", "  " and "Eve" just Eve stays,
    // listed but not chosen, as that key has no secret half.
    const Case cases[] = {
        {"nothing removed",
         three,
         "Alice",
         "",
         {"Alice/AAAA0001", "Bob/BBBB0002", "Carol/CCCC0003"},
         "AAAA0001"},
        {"one by name, one by id after a comma and a blank",
         three,
         "Alice",
         "Bob, CCCC0003",
         {"Alice/AAAA0001"},
         "AAAA0001"},
        {"the last key removed, the ones before it kept",
         three,
         "Alice",
         " Carol ",
         {"Alice/AAAA0001", "Bob/BBBB0002"},
         "AAAA0001"},
        {"the user's key is chosen before its removal",
         three,
         "Alice",
         "Alice",
         {"Bob/BBBB0002", "Carol/CCCC0003"},
         "AAAA0001"},
        {"names and ids count letter case",
         three,
         "alice",
         "bob,cccc0003",
         {"Alice/AAAA0001", "Bob/BBBB0002", "Carol/CCCC0003"},
         ""},
        {"empty and blank names always go",
         {key("", "DDDD0004"), key("  ", "EEEE0005"), key("Eve", "FFFF0006")},
         "Eve",
         "",
         {"Eve/FFFF0006"},
         ""},
        {"two secret keys with the user's name: the later wins",
         {key("Twin", "11110001", true), key("Twin", "22220002", true)},
         "Twin",
         "",
         {"Twin/11110001", "Twin/22220002"},
         "22220002"},
        {"a later key of that name without its secret key does not win",
         {key("Twin", "11110001", true), key("Twin", "22220002", false)},
         "Twin",
         "",
         {"Twin/11110001", "Twin/22220002"},
         "11110001"},
        {"only public keys of that name: not found",
         {key("Pub", "33330003")},
         "Pub",
         "",
         {"Pub/33330003"},
         ""},
    };
    for (const Case& c : cases) {
        const KeyLists lists = applyKeyRules(c.keys, c.userKeyName, c.removeKeyNames);
        EXPECT_EQ(namesOf(lists), c.expected) << c.name;
        EXPECT_EQ(lists.userKey.keyId, c.userKeyId) << c.name;
        EXPECT_EQ(lists.userKeyFound(), !c.userKeyId.isEmpty()) << c.name;
    }
}

// The start-up's listing on the main window with real gpg.
class GpgKeysOnTheWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here also keeps the test body from running. The program folder has to be set
        // before window() builds the form.
        if (!home.ok())
            GTEST_SKIP() << home.error().toStdString();
        setProgramFolder(home.programFolder());
        writeParam("gnupghome=./GnuPG\r\n");
    }
    void writeParam(const QByteArray& text)
    {
        // Opening for writing empties the file, so a test that calls this again must repeat the
        // gnupghome line. Call it before window(), since the param.txt passes run while the form
        // is built.
        QFile param(home.programFolder() + QStringLiteral("param.txt"));
        ASSERT_TRUE(param.open(QIODevice::WriteOnly));
        param.write(text);
    }
    // The window as the first activation finds it: the param.txt passes have run.
    std::unique_ptr<TForm1> window(const QString& keyName, bool userDefinedPaths = true)
    {
        QFile ini(home.programFolder() + QStringLiteral("vesperline.ini"));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(
            QStringLiteral("[Form1]\r\nUsersPublicKeys_Text=%1\r\nUserDefGpgPaths_Checked=%2"
                           "\r\n")
                .arg(keyName, userDefinedPaths ? QStringLiteral("True") : QStringLiteral("False"))
                .toUtf8());
        // Closing writes out the buffer, so the form built next finds the full text.
        ini.close();
        auto form = std::make_unique<TForm1>(&store);
        // Recorders replace these calls, so a notice or error ends up in a list the test can
        // check. They hold this, so the form must go before the fixture; as a local of the test
        // body it does.
        form->windowCalls().notice = [this](const QString& text) { notices.append(text); };
        form->windowCalls().errorBox = [this](const QString& text) { errors.append(text); };
        form->windowCalls().tempDisableBtns = [this](bool keep, bool disable) {
            buttonCalls.append({keep, disable});
        };
        return form;
    }
    QStringList items(const QComboBox* list) const
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts.append(list->itemText(i));
        return texts;
    }
    QString id8(const char* label) const { return GpgTestKeys::get()->key(label).keyId8(); }
    QString fingerprint(const char* label) const
    {
        return GpgTestKeys::get()->key(label).fingerprint;
    }

    GpgTestHome home;
    MemoryCredentialStore store;
    QStringList notices;
    QStringList errors;
    QList<std::pair<bool, bool>> buttonCalls;
};

TEST_F(GpgKeysOnTheWindow, ListsEveryKeyWithItsIdAndFindsTheUsersSecretKey)
{
    const auto form = window(QStringLiteral("Vesper User"));
    ASSERT_TRUE(AcquireGpgKeys(*form, form->windowCalls()));
    // The key without "<" has no name and is dropped; the rest in listing order.
    EXPECT_EQ(items(form->PublicKeysComboBox),
              (QStringList{"Vesper User", "Bob.Brown", "Carol & Co", "Theodora Quincy-Marlowe A",
                           "Theodora Quincy-Marlowe B", "Vesper User", "Twin Name", "Twin Name"}));
    // The rows match the name list one to one, so keys with equal names can be told apart by ID.
    // The fingerprint is kept as the row's data.
    EXPECT_EQ(items(form->PublicKeysSigComboBox),
              (QStringList{id8("user"), id8("dotted"), id8("amp"), id8("longa"), id8("longb"),
                           id8("userpub"), id8("twin1"), id8("twin2")}));
    EXPECT_EQ(form->PublicKeysSigComboBox->itemData(1).toString(), fingerprint("dotted"));
    EXPECT_EQ(form->PublicKeysComboBox->currentText(), QStringLiteral("Public Keys"));
    // Two keys are named "Vesper User"; only the first has its secret key here.
    EXPECT_EQ(form->gpgOptions().UserKeyFound, id8("user"));
    EXPECT_EQ(form->gpgOptions().LocalUserKey, QStringLiteral("vesper@example.org"));
    EXPECT_EQ(form->gpgOptions().UserKeyFingerprint, fingerprint("user"));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(form->clientState().StartupFailed);
}

TEST_F(GpgKeysOnTheWindow, TheShippedPathsListThroughTheNamedKeyRing)
{
    // The relative ring path has to come out as a full path in the home folder. Naming a ring
    // turns gpg's default ring off, yet the listing must give the same eight rows as without it.
    // The secret ring path adds no option.
    writeParam(
        "gnupghome=./GnuPG\r\ngnupgpath=./GnuPG/gpg\r\npubkeyringpath=./GnuPG/pubring.kbx\r\n"
        "seckeyringpath=./GnuPG/secring.gpg\r\n");
    const auto form = window(QStringLiteral("Vesper User"));
    ASSERT_TRUE(AcquireGpgKeys(*form, form->windowCalls()));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(form->gpgOptions().GpgKeyringOpts,
              (QStringList{"--no-default-keyring", "--keyring",
                           home.home() + QStringLiteral("/pubring.kbx")}));
    EXPECT_EQ(form->PublicKeysComboBox->count(), 8);
    EXPECT_EQ(form->gpgOptions().UserKeyFound, id8("user"));
}

TEST_F(GpgKeysOnTheWindow, TwoSecretKeysWithOneNameGiveTheLaterOne)
{
    const auto form = window(QStringLiteral("Twin Name"));
    ASSERT_TRUE(AcquireGpgKeys(*form, form->windowCalls()));
    // Both twins have a secret half, and twin2 comes after twin1 in the listing, so its ID and
    // address are taken.
    EXPECT_EQ(form->gpgOptions().UserKeyFound, id8("twin2"));
    EXPECT_EQ(form->gpgOptions().LocalUserKey, QStringLiteral("twin2@example.org"));
}

TEST_F(GpgKeysOnTheWindow, RemovedKeysByNameAndIdAndASingleLeftKeyShowsItsName)
{
    // Eight keys have names: "Vesper User" and "Twin Name" remove two each and the other four
    // entries one each, which leaves none.
    writeParam(QStringLiteral("gnupghome=./GnuPG\r\nremovekey=Vesper User, %1,Carol & Co,"
                              "Theodora Quincy-Marlowe A,Theodora Quincy-Marlowe B,Twin Name\r\n"
                              "testswitch=1\r\n")
                   .arg(id8("dotted"))
                   .toUtf8());
    const auto form = window(QStringLiteral("Bob.Brown"));
    ASSERT_TRUE(AcquireGpgKeys(*form, form->windowCalls()));
    EXPECT_TRUE(items(form->PublicKeysComboBox).isEmpty());
    // A key of only its public half is never the user's key.
    EXPECT_TRUE(form->gpgOptions().UserKeyFound.isEmpty());
    // With the test switch the whole listing lands in the work area.
    EXPECT_TRUE(form->Memo1->toPlainText().contains(QStringLiteral("uid:")));
    EXPECT_TRUE(form->Memo1->toPlainText().contains(fingerprint("dotted")));

    // The dotted key's ID is gone from the list and the two long names are given by ID, so seven
    // keys go and one stays.
    writeParam(QStringLiteral("gnupghome=./GnuPG\r\nremovekey=Vesper User,Carol & Co,%1,%2,"
                              "Twin Name\r\n")
                   .arg(id8("longa"), id8("longb"))
                   .toUtf8());
    const auto single = window(QStringLiteral("Vesper User"));
    ASSERT_TRUE(AcquireGpgKeys(*single, single->windowCalls()));
    EXPECT_EQ(items(single->PublicKeysComboBox), QStringList{"Bob.Brown"});
    EXPECT_EQ(single->PublicKeysComboBox->currentText(), QStringLiteral("Bob.Brown"));
    // The user's key is found although its name is removed from the lists, because the choice
    // comes before the removal.
    EXPECT_EQ(single->gpgOptions().UserKeyFound, id8("user"));
}

TEST(GpgKeysEmptyHome, AnEmptyListingLeavesTheListsEmptyWithoutANotice)
{
    GpgTestHome home(GpgTestHome::Keys::None);
    if (!home.ok())
        GTEST_SKIP() << home.error().toStdString();
    setProgramFolder(home.programFolder());
    QFile param(home.programFolder() + QStringLiteral("param.txt"));
    ASSERT_TRUE(param.open(QIODevice::WriteOnly));
    param.write("gnupghome=./GnuPG\r\n");
    param.close();
    QFile ini(home.programFolder() + QStringLiteral("vesperline.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The saved box text "Old Name" belongs to no key in this empty ring, so "Public Keys" has to
    // replace it. An empty ring is no error: the call below succeeds without a user key.
    ini.write("[Form1]\r\nUsersPublicKeys_Text=Vesper User\r\nUserDefGpgPaths_Checked=True\r\n"
              "PublicKeysComboBox_Text=Old Name\r\n");
    ini.close();
    MemoryCredentialStore store;
    TForm1 form(&store);
    QStringList notices;
    form.windowCalls().notice = [&](const QString& text) { notices.append(text); };
    EXPECT_TRUE(AcquireGpgKeys(form, form.windowCalls()));
    EXPECT_EQ(form.PublicKeysComboBox->count(), 0);
    EXPECT_EQ(form.PublicKeysComboBox->currentText(), QStringLiteral("Public Keys"));
    EXPECT_TRUE(form.gpgOptions().UserKeyFound.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(GpgKeysOnTheWindow, AGpgThatCannotBeStartedIsToldAndFailsTheStartUp)
{
    // With the program gone, the start itself fails, unlike a gpg that runs and ends with an
    // error.
    QFile::remove(home.home() + QStringLiteral("/gpg"));
    const auto form = window(QStringLiteral("Vesper User"));
    EXPECT_FALSE(AcquireGpgKeys(*form, form->windowCalls()));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not execute command line!")});
    EXPECT_TRUE(form->clientState().StartupFailed);
    // One call is expected, with keep false and disable true.
    EXPECT_EQ(buttonCalls, (QList<std::pair<bool, bool>>{{false, true}}));
}

} // namespace
} // namespace vl
