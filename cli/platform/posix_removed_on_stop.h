// Files that are created already registered for removal by the stop
// signals' handler (stop_signals.h).
#pragma once

#include <string>

namespace ploverdane_cli {

// mkostemp(pattern, O_CLOEXEC) and removeOnStop of its name as one step. Returns the
// open descriptor (the caller closes it), or -1 with errno set.
int createRemovedOnStop(std::string& pattern);

} // namespace ploverdane_cli
