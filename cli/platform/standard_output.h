// Standard output as the program's results leave it. A write that fails
// there (a full disk, a closed pipe under an ignored SIGPIPE) must not pass
// unseen: a script reading the JSON would get nothing and a good status.
#pragma once

#include "base/outcome.h"
#include "platform/stop_signals.h"

namespace ploverdane_cli {

// Takes std::cout over where the platform needs it to see failed writes;
// called once, before anything is written.
void watchStandardOutput();

// Flushes and closes standard output: done when all of it got out, else
// why a write or the close failed. A reader that closed its pipe is no
// failure for a run that changes nothing (ENDS_SILENTLY), where the
// platform has no SIGPIPE to end it (Windows): the run ends quietly, with
// its own status. Elsewhere SIGPIPE has done that before this is reached.
Outcome closeStandardOutput(BrokenPipe brokenPipe);

} // namespace ploverdane_cli
