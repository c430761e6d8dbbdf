#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <string>

namespace vl {

// Overwrites memory in a way the compiler may not drop as a dead store.
void secureWipe(void* data, std::size_t size);

// Wipes the text's own buffer, then empties it. A shared (implicitly copied) buffer is detached
// first by Qt, so only wipe values whose other copies are wiped as well.
void wipe(QString& text);
void wipe(QByteArray& bytes);
void wipe(std::string& bytes);

// before, the secret as UTF-8, then after, in one buffer made at its final size, so that no
// reallocation leaves a copy of the secret behind; the passing UTF-8 copy is wiped.
QByteArray secretBetween(QByteArrayView before, const QString& secret, QByteArrayView after);

} // namespace vl
