/*
 * Tells whether standard error is a terminal and how many processors are usable.
 */
#include <sched.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace ploverdane_cli {

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

unsigned availableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pinned to 2 of 16 processors, the process gets 2.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

} // namespace ploverdane_cli
