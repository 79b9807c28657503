// Windows hands the arguments over as UTF-16; the argument parser and the
// rest of the program take UTF-8.
#include <algorithm>
#include <cwctype>
#include <iostream>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/windows_console_code_pages.h"
#include "platform/windows_text.h"
#include "program.h"

using namespace ploverdane_cli;

namespace {

bool isConsole(DWORD handle)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(handle), &mode) != FALSE;
}

// Started by Explorer (a double click, or a folder dropped on the program)
// rather than from a prompt: the console is the program's alone, and closes
// with it. Only then is there a window to keep open; a prompt, a script or
// a pipe never waits.
bool startedAloneOnItsConsole(const std::vector<std::string>& arguments)
{
    // Several folders dropped together come as several paths, and never
    // after a command.
    const bool command =
        arguments.size() > 2 && (arguments[1] == "check" || arguments[1] == "fix" || arguments[1] == "help");
    const bool pathsOrNothing = !command &&
        std::all_of(arguments.begin() + 1, arguments.end(),
                    [](const std::string& argument) { return !argument.empty() && argument[0] != '-'; });
    DWORD processes[2];
    return pathsOrNothing && isConsole(STD_INPUT_HANDLE) && isConsole(STD_OUTPUT_HANDLE) &&
        GetConsoleProcessList(processes, 2) == 1;
}

// How Windows programs are asked for help, in any case; any other "/..."
// is a path (from the root of the current drive).
bool asksForHelp(const std::wstring& argument)
{
    std::wstring lower = argument;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    return lower == L"/?" || lower == L"-?" || lower == L"/h" || lower == L"/help";
}

void waitForAKey()
{
    std::cout << "\nPress any key to close this window." << std::flush;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        INPUT_RECORD record{};
        DWORD read = 0;
        if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) return;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    speakUtf8ToTheConsole();
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(i > 0 && asksForHelp(argv[i]) ? "--help" : utf8FromWide(argv[i]));
    const bool keepWindowOpen = startedAloneOnItsConsole(arguments);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);
    const int status = runProgram(argc, pointers.data());
    if (keepWindowOpen) waitForAKey();
    restoreConsoleCodePages();
    return status;
}
