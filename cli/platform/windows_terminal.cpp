/*
 * Asks Windows whether standard error is a console, and how many processors this process may run
 * on.
 */
#include <windows.h>

#include "platform/terminal.h"

namespace ploverdane_cli {

bool standardErrorIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

unsigned availableProcessors()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    unsigned count = 0;
    // Each pass clears the lowest set bit: 0b1011 takes three.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process != 0; process &= process - 1) ++count;
    return count > 0 ? count : 1;
}

} // namespace ploverdane_cli
