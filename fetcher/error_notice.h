#pragma once

#include <QString>
#include <functional>

namespace vl {

// The fetcher's error notice: the text with an error icon and one OK button, captioned with the
// application title. Interactive runs show it as a modal box; an unattended run installs a
// replacement that writes the text to standard error, so that no box can leave the program that
// started it waiting; tests install one that records.
using ErrorNoticeFunction = std::function<void(const QString& text)>;

void showErrorNotice(const QString& text);

// Installs a replacement and returns the one it replaces; an empty function restores the box.
ErrorNoticeFunction setErrorNoticeFunction(ErrorNoticeFunction replacement);

// Writes the text and a line end to standard error.
void writeErrorNoticeToStandardError(const QString& text);

} // namespace vl
