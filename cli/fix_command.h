// fix of a VIDEO_TS folder.
#pragma once

#include "base/command_options.h"

namespace ploverdane_cli {

// Runs the library with its copies in memory and puts them in place, all
// or nothing, when the judge finds that the set needs a fix and that the
// copies play.
int runFix(const CommandOptions& options);

} // namespace ploverdane_cli
