#pragma once

#include <QString>

namespace vl {

// Opens a document in the program the desktop associates with it; does not wait. False when the
// desktop could not hand it over.
bool openDocument(const QString& path);

// Starts a program without arguments in the given working folder; does not wait. The path is
// run as a program, never parsed by a shell.
bool startProgram(const QString& program, const QString& workingFolder);

} // namespace vl
