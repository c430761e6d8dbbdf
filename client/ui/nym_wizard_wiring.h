#pragma once

#include "wizard/nym_setup_wizard.h"

namespace vl {

class TForm1;

// The nym set-up run on the main window: its boxes titled "Setup lorvik", the work area, the
// status panel and the Params fields it fills.
void runNymSetupWizard(TForm1& form, NymWizardSettings settings);

} // namespace vl
