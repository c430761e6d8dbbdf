#pragma once

namespace vl {

class TForm1;

// Makes the toolbar's buttons in the strip Panel20, left to right from "Clear" to "Sym" (the
// external program's OTP1 is the main window's own). They start without hints.
void createToolbarButtons(TForm1& form);

// Shows or removes the hints of the ten toolbar buttons that have one.
void setToolbarHints(TForm1& form, bool shown);

} // namespace vl
