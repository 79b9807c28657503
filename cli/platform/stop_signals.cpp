#include "platform/stop_signals.h"

namespace ploverdane_cli {

// As a shell reports a process its signal ended.
int exitStatusForSignal(int signal) { return 128 + signal; }

} // namespace ploverdane_cli
