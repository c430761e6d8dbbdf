#include "secret_entry.h"

#include "secure_memory.h"

#include <QLineEdit>

namespace vl {

QString takeEntryText(QLineEdit* entry)
{
    QString shared = entry->text(); // shares the entry's own buffer
    QString handed(shared.constData(), shared.size());
    // Text set from a literal lies in read-only memory (no allocated capacity): nothing to wipe.
    if (!shared.isEmpty() && shared.capacity() >= shared.size())
        secureWipe(const_cast<QChar*>(shared.constData()),
                   static_cast<std::size_t>(shared.size()) * sizeof(QChar));
    shared = QString();
    entry->setText(QString());
    return handed;
}

void putEntryText(QLineEdit* entry, const QString& text)
{
    // A plain assignment would share the text's buffer with the entry.
    entry->setText(QString(text.constData(), text.size()));
}

} // namespace vl
