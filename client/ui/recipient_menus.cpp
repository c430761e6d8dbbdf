/*
 * Fills the two recipient menus, one from the key list's combo box and one from the address file,
 * and starts an encryption when an item is chosen. The free functions turn names and file text
 * into sorted lists without touching a widget. Both menus go through addItem, which stores the
 * recipient in the action's data, so a caption can be shortened or escaped without changing the
 * recipient. AddrMenuItemClick serves both and passes the choice on through the client state.
 */
#include "ui/recipient_menus.h"

#include "gpg/work_area_files.h"
#include "startup/program_folder.h"
#include "startup/startup_steps.h"
#include "ui/gpg_startup.h"
#include "ui/main_window.h"
#include "ui/window_lifecycle.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <algorithm>

namespace vl {
namespace {

constexpr qsizetype kCaptionMax = 20;
constexpr qsizetype kRecipientMax = 100;

// Has to be a strict "less than": std::stable_sort requires that equal texts compare false both
// ways.
bool lessCaseInsensitive(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

} // namespace

void sortCaseInsensitive(QStringList& texts)
{
    std::stable_sort(texts.begin(), texts.end(), lessCaseInsensitive);
}

QList<RecipientItem> keyMenuItems(const QStringList& names, const QStringList& fingerprints)
{
    QList<RecipientItem> keys;
    // Name and fingerprint are paired before sorting so they move together; value() gives an empty
    // fingerprint where that list is shorter.
    for (qsizetype i = 0; i < names.size(); ++i)
        keys.append({names.at(i), fingerprints.value(i)});
    std::stable_sort(keys.begin(), keys.end(), [](const RecipientItem& a, const RecipientItem& b) {
        return lessCaseInsensitive(a.caption, b.caption);
    });
    QList<RecipientItem> items;
    for (const RecipientItem& key : keys) {
        // Cut only after sorting, so the full names decide the order. "Remailer Operations North"
        // and "Remailer Operations South" both become "Remailer Operations", yet each keeps its
        // own fingerprint.
        if (!key.caption.isEmpty())
            items.append({key.caption.left(kCaptionMax).trimmed(), key.recipient});
    }
    return items;
}

QStringList addressFileRecipients(const QByteArray& contents)
{
    QStringList lines = QString::fromUtf8(contents).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // "bob", ";old" and "Ann" with a final line break sort as "", ";old", "Ann", "bob", and the
    // loop below keeps "Ann" and "bob". Duplicates stay.
    sortCaseInsensitive(lines);
    QStringList recipients;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        recipients.append(line.left(kRecipientMax).trimmed());
    }
    return recipients;
}

QString literalMenuText(const QString& caption)
{
    // "R&D" becomes "R&&D", which Qt draws as "R&D".
    QString text = caption;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString addressFilePath()
{
    return programFolder() + QStringLiteral("System/Addresses.txt");
}

RecipientMenus::RecipientMenus(TForm1& form, const WindowCalls& calls) : form_(form), calls_(calls)
{
}

void RecipientMenus::addItem(QMenu* menu, const RecipientItem& item)
{
    QAction* action = menu->addAction(literalMenuText(item.caption));
    action->setData(item.recipient);
    connect(action, &QAction::triggered, this, [this, action] { AddrMenuItemClick(action); });
}

void RecipientMenus::BuildMagMenu()
{
    // actions() returns a list of its own, so removing items during the loop is harmless. Sign3 is
    // spared and keeps its tick, and the new items follow it.
    const QList<QAction*> items = form_.EncryptTo->actions();
    for (QAction* item : items) {
        if (item != form_.Sign3) {
            form_.EncryptTo->removeAction(item);
            // removeAction does not delete the action; deleteLater waits for the event loop, so an
            // action still emitting its signal is not destroyed under it.
            item->deleteLater();
        }
    }
    QStringList names;
    QStringList fingerprints;
    for (int i = 0; i < form_.PublicKeysComboBox->count(); ++i) {
        names.append(form_.PublicKeysComboBox->itemText(i));
        fingerprints.append(form_.PublicKeysComboBox->itemData(i).toString());
    }
    for (const RecipientItem& item : keyMenuItems(names, fingerprints))
        addItem(form_.EncryptTo, item);
}

bool RecipientMenus::BuildAddrMenu()
{
    // Cleared before the file is opened, so a failed read leaves an empty menu and not outdated
    // addresses.
    form_.PopupMenu2->clear();
    QFile file(addressFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        form_.clientState().StartupFailed = true;
        calls_.errorBox(addressFilePath() + QStringLiteral(": ") + file.errorString());
        return false;
    }
    for (const QString& recipient : addressFileRecipients(file.readAll()))
        addItem(form_.PopupMenu2, {recipient, recipient});
    return true;
}

void RecipientMenus::AddrMenuItemClick(QAction* item)
{
    // "(Sign)" is a check item of its own: its tick flips and nothing else happens.
    if (item == form_.Sign3)
        return;
    // A menu item that slipped past the gate while an operation runs starts nothing.
    if (form_.lifecycle().buttons().busy())
        return;
    // Held from the click: the scrub of the earlier copy keeps the window live, and a click then
    // must not start another operation before the encryption has run.
    const ActionButtons::BusyGuard busy(form_.lifecycle().buttons());
    const QString text = memoText(*form_.Memo1);
    // Without the copy "Return origional msg" could not bring the plain text back.
    QString error;
    // When the work area already begins with an encrypted message the save is skipped and an
    // earlier plain copy is not replaced. A failed save returns before the recipient changes.
    if (!firstLineHoldsPgpMessage(text) && !saveWorkAreaCopy(text, &error)) {
        calls_.errorBox(error);
        return;
    }
    // Set before the call, because encryptToClick takes no argument.
    form_.clientState().EncryptRecipient = item->data().toString();
    calls_.encryptToClick();
}

} // namespace vl
