#pragma once

#include <QString>
#include <cstdint>

namespace vl {

// The Params fields take any text; the values that go into an NNTP command or a path are checked
// where they are used, so a stray control character cannot end a command line early or reach the
// file system. Each check answers an empty text when the value is usable, otherwise the notice to
// show.

// No character below code 32, and no DEL.
QString checkNoControlCharacters(const QString& caption, const QString& value);
// 1 to 65535.
QString checkPort(std::int64_t port);

} // namespace vl
