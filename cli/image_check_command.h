// check of a disc image or a disc.
#pragma once

#include "base/command_options.h"

namespace ploverdane_cli {

// The library's run on the set as the image holds it, then what a player
// finds at every address; never writes to the image.
int runImageCheck(const CommandOptions& options);

} // namespace ploverdane_cli
