#pragma once

#include <QString>
#include <optional>

namespace vl {

// The per-user settings registry of the platform the programs were designed on. Linux has none:
// every key "cannot be opened", so callers always take their no-registry path.
std::optional<QString> readCurrentUserRegistryValue(const QString& keyPath,
                                                    const QString& valueName);

} // namespace vl
