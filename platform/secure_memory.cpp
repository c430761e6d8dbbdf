/*
 * Overwrites secrets in Qt and standard string buffers before emptying them, and joins a secret
 * with its surrounding bytes; the wipe overloads pass byte counts to secureWipe.
 */
#include "secure_memory.h"

#include <algorithm>
#include <string.h>

namespace vl {

void secureWipe(void* data, std::size_t size)
{
    if (data && size)
        explicit_bzero(data, size);
}

void wipe(QString& text)
{
    if (!text.isEmpty() && !text.isDetached())
        text.detach();
    // A QChar is two bytes, so a five-character text wipes 10 bytes.
    secureWipe(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty() && !bytes.isDetached())
        bytes.detach();
    secureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

void wipe(std::string& bytes)
{
    secureWipe(bytes.data(), bytes.size());
    bytes.clear();
}

QByteArray secretBetween(QByteArrayView before, const QString& secret, QByteArrayView after)
{
    QByteArray utf8 = secret.toUtf8();
    // The sizes are summed up front: 2 + 3 + 1 bytes make 6, which the three copies below fill
    // completely.
    QByteArray joined(before.size() + utf8.size() + after.size(), Qt::Uninitialized);
    char* out = std::copy(before.begin(), before.end(), joined.data());
    out = std::copy(utf8.cbegin(), utf8.cend(), out);
    std::copy(after.begin(), after.end(), out);
    wipe(utf8);
    return joined;
}

} // namespace vl
