#include "gpg/gpg_keys.h"

#include "startup/param_file.h"
#include "startup/program_folder.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace vl {
namespace {

// The fields of a colon listing, counted from 0.
constexpr int kTypeField = 0;
constexpr int kKeyIdField = 4;
constexpr int kUserIdField = 9;        // also the fingerprint of "fpr"
constexpr int kCapabilitiesField = 11; // lower case: the (sub)key's own uses
// The secret key: "+" when it is here, a card's serial number when it is on that card, "#" for
// a stub without it, empty when absent.
constexpr int kTokenField = 14;

bool secretPresent(const QStringList& fields)
{
    const QString token = fields.value(kTokenField);
    return !token.isEmpty() && token != QLatin1String("#");
}

// User IDs come with ":", "\" and control characters written as "\xHH"; the rest is UTF-8.
QString unescapeUserId(const QString& field)
{
    QByteArray bytes;
    const QByteArray raw = field.toLatin1();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            bool ok = false;
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        bytes.append(raw[i]);
    }
    return QString::fromUtf8(bytes);
}

void takeUserId(ListedKey& key, const QString& userId)
{
    const qsizetype open = userId.indexOf(QLatin1Char('<'));
    if (open < 0)
        return;
    key.name = userId.left(open);
    if (key.name.endsWith(QLatin1Char(' ')))
        key.name.chop(1);
    const qsizetype close = userId.indexOf(QLatin1Char('>'));
    if (close > open)
        key.email = userId.mid(open + 1, close - open - 1);
}

} // namespace

QList<ListedKey> parseKeyListing(const QString& listing)
{
    QList<ListedKey> keys;
    ListedKey pending;
    bool inKey = false;       // a "pub" record whose first user ID is still to come
    bool fingerprint = false; // its "fpr" record is the next one
    qsizetype current = -1;   // the listed key the records now read belong to
    for (QString line : listing.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList fields = line.split(QLatin1Char(':'));
        const QString& type = fields.at(kTypeField);
        if (type == QLatin1String("pub")) {
            pending = ListedKey();
            pending.keyId = fields.value(kKeyIdField).right(8);
            pending.secretKey = secretPresent(fields);
            inKey = true;
            fingerprint = true;
            current = -1;
            continue;
        }
        if (type == QLatin1String("fpr") && fingerprint && inKey)
            pending.fingerprint = fields.value(kUserIdField);
        else if (type == QLatin1String("uid") && inKey) {
            takeUserId(pending, unescapeUserId(fields.value(kUserIdField)));
            keys.append(pending);
            current = keys.size() - 1;
            inKey = false;
        } else if (type == QLatin1String("sub")) {
            inKey = false;
            // A primary key kept offline still signs through a signing subkey that is here.
            if (current >= 0 && secretPresent(fields) &&
                fields.value(kCapabilitiesField).contains(QLatin1Char('s')))
                keys[current].secretKey = true;
        }
        fingerprint = false;
    }
    return keys;
}

KeyLists applyKeyRules(QList<ListedKey> keys, const QString& userKeyName,
                       const QString& removeKeyNames)
{
    KeyLists lists;
    for (const ListedKey& key : keys) {
        if (key.name == userKeyName && key.secretKey)
            lists.userKey = key;
    }
    QStringList items = removeKeyNames.split(QLatin1Char(','));
    for (QString& item : items)
        item = trimControl(item);
    keys.removeIf([&](const ListedKey& key) { return items.contains(key.name); });
    keys.removeIf([&](const ListedKey& key) {
        return items.contains(key.keyId) || trimControl(key.name).isEmpty();
    });
    lists.keys = std::move(keys);
    return lists;
}

std::optional<QString> keyListingFailure(const GpgResult& listed)
{
    if (!listed.process.started() || !listed.process.exitedCleanly())
        return gpgFailureText(listed);
    static const QRegularExpression record(QStringLiteral("^[a-z]{3}:"));
    for (QString line : listed.process.output.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || record.match(line).hasMatch() ||
            line.startsWith(QLatin1String("gpg: ")))
            continue;
        return gpgFailureText(listed);
    }
    return std::nullopt;
}

GpgRun keyListingRun()
{
    GpgRun run;
    run.arguments = {QStringLiteral("--with-colons"), QStringLiteral("--fixed-list-mode"),
                     QStringLiteral("--with-secret"), QStringLiteral("--list-keys")};
    run.workingFolder = programFolder();
    return run;
}

} // namespace vl
