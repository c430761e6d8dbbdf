#pragma once

namespace vl {

// The forms name Windows fonts that Linux does not have; map each onto the metric-compatible or
// nearest free font. Call once at start, before any widget is created.
void installFontSubstitutions();

} // namespace vl
