#pragma once

#include <QString>

namespace vl {

// P, the program folder: the folder of the program file, ending in "/". Data folders lie below
// it ("System/", "GnuPG/", "Stunnel/", "Mixmaster/").
QString programFolder();

// Sets P; main() sets it from the executable's path, tests set a throwaway folder. A missing
// trailing "/" is added.
void setProgramFolder(const QString& folder);

} // namespace vl
