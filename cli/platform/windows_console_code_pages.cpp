#include "platform/windows_console_code_pages.h"

#include <atomic>
#include <cstdlib>
#include <exception>

#include <windows.h>

namespace ploverdane_cli {
namespace {

std::atomic<UINT> keptInput{0};
std::atomic<UINT> keptOutput{0};

void restoreAtExit() { restoreConsoleCodePages(); }

[[noreturn]] void restoreAtTerminate()
{
    restoreConsoleCodePages();
    std::abort();
}

// The first handler registered, so the last called: it sees an event only
// when no later handler took it or ended the process (before the stop
// handler is installed, or for an event that handler leaves alone).
BOOL WINAPI restoreOnConsoleEvent(DWORD)
{
    restoreConsoleCodePages();
    return FALSE;
}

bool isConsole(DWORD handle)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(handle), &mode) != FALSE;
}

} // namespace

void speakUtf8ToTheConsole()
{
    // Redirected output is UTF-8 as it is.
    if (!isConsole(STD_OUTPUT_HANDLE) && !isConsole(STD_ERROR_HANDLE)) return;
    keptInput.store(GetConsoleCP());
    keptOutput.store(GetConsoleOutputCP());
    std::atexit(restoreAtExit);
    std::set_terminate(restoreAtTerminate);
    SetConsoleCtrlHandler(restoreOnConsoleEvent, TRUE);
    SetConsoleOutputCP(CP_UTF8);
}

void restoreConsoleCodePages()
{
    // 0 is no code page: what GetConsole(Output)CP gives without a console.
    if (const UINT input = keptInput.load(); input != 0 && GetConsoleCP() != input) SetConsoleCP(input);
    if (const UINT output = keptOutput.load(); output != 0 && GetConsoleOutputCP() != output)
        SetConsoleOutputCP(output);
}

} // namespace ploverdane_cli
