#include "secure_memory.h"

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

} // namespace vl
