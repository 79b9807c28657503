// check of a VIDEO_TS folder.
#pragma once

#include "base/command_options.h"

namespace ploverdane_cli {

// Runs the library in memory mode and reports what a fix would change;
// writes nothing into the folder. A disc image or a disc goes to
// runImageCheck.
int runCheck(const CommandOptions& options);

} // namespace ploverdane_cli
