// Windows hands the arguments over as UTF-16; the argument parser and the
// rest of the program take UTF-8.
#include <windows.h>

#include <vector>

#include "program.h"
#include "platform/windows_text.h"

using namespace ploverdane_cli;

namespace {

// A console shows UTF-8 once told so; redirected output is UTF-8 as is.
void speakUtf8ToTheConsole()
{
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) || GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode))
        SetConsoleOutputCP(CP_UTF8);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    speakUtf8ToTheConsole();
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(utf8FromWide(argv[i]));
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);
    return runProgram(argc, pointers.data());
}
