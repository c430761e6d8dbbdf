#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

namespace vl {

class TForm1;
struct WindowCalls;

// One item of a recipient menu: its caption and the recipient gpg is given for it.
struct RecipientItem
{
    QString caption;
    QString recipient;
    bool operator==(const RecipientItem&) const = default;
};

// The key-name items: sorted without regard to letter case, empty names skipped, each captioned
// with the first 20 characters of its name, trimmed, and standing for its key's fingerprint (a
// caption may match more than one key).
QList<RecipientItem> keyMenuItems(const QStringList& names, const QStringList& fingerprints);

// The recipients of the address file: one per line, lines that are empty once trimmed or that
// begin with ";" skipped, each the first 100 characters of its line, trimmed; sorted without
// regard to letter case. CR LF and LF line ends.
QStringList addressFileRecipients(const QByteArray& contents);

// Sorts texts alphabetically without regard to letter case, keeping the order of equal ones.
void sortCaseInsensitive(QStringList& texts);

// A caption as a menu shows it: "&" is a character, not the mark of a shortcut key.
QString literalMenuText(const QString& caption);

QString addressFilePath(); // P + "System/Addresses.txt"

// The two recipient menus of the main window. Choosing an item saves the work area's plain copy
// (unless it already holds an encrypted message), makes the item's recipient EncryptRecipient
// and starts the encryption.
class RecipientMenus final : public QObject
{
    Q_OBJECT
public:
    RecipientMenus(TForm1& form, const WindowCalls& calls);

    // "PGP Encrypt To": "(Sign)", then one item per key name of the key list.
    void BuildMagMenu();
    // The address menu from the address file. A file that cannot be read is told in the error
    // box and fails the start-up (false).
    bool BuildAddrMenu();
    void AddrMenuItemClick(QAction* item);

private:
    void addItem(QMenu* menu, const RecipientItem& item);

    TForm1& form_;
    const WindowCalls& calls_;
};

} // namespace vl
