/*
 * Stands in for a registry lookup by returning nullopt without reading its arguments.
 */
#include "registry.h"

namespace vl {

std::optional<QString> readCurrentUserRegistryValue(const QString&, const QString&)
{
    return std::nullopt;
}

} // namespace vl
