// Runs a program on this console with code pages of its own choosing, and
// tells whether the console has them still once the program has ended:
// the way a user's next program in the window finds them.
//
//   code_page_probe PROGRAM [ARGS...]              one run to its end
//   code_page_probe --interrupt PROGRAM [ARGS...]  runs cut by Ctrl+C
//
// With --interrupt, Ctrl+C comes later in each run, until one run ends as
// the program's own handler ends it (status 130). Prints one line per run;
// exits 0 when the code pages were the same after every run, 1 when not,
// 2 when no run was cut by the program's handler.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include "platform/windows_text.h"

namespace {

// Quoted as CommandLineToArgvW reads an argument back.
using ploverdane_cli::commandLineWord;

// Code pages nobody's console starts with: a run that sets its own and
// leaves it shows.
constexpr UINT INPUT_CP = 850;
constexpr UINT OUTPUT_CP = 1251;
constexpr DWORD STOPPED_BY_CTRL_C = 130;

// The probe outlives every Ctrl+C it sends to the console.
BOOL WINAPI outlive(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

// One run on this console; Ctrl+C after delay milliseconds, or never when
// delay is INFINITE. Returns the exit status; sent, whether Ctrl+C came.
DWORD runOnce(std::wstring line, DWORD delay, bool& sent)
{
    sent = false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::printf("code_page_probe: cannot start the program: error %lu\n", GetLastError());
        std::exit(2);
    }
    if (delay != INFINITE && WaitForSingleObject(process.hProcess, delay) == WAIT_TIMEOUT)
        sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

bool setAndRun(const std::wstring& line, DWORD delay, DWORD& status, bool& sent)
{
    SetConsoleCP(INPUT_CP);
    SetConsoleOutputCP(OUTPUT_CP);
    const UINT input = GetConsoleCP(), output = GetConsoleOutputCP();
    status = runOnce(line, delay, sent);
    const UINT inputAfter = GetConsoleCP(), outputAfter = GetConsoleOutputCP();
    std::printf("code pages before %u/%u, after %u/%u, exit status %lu%s\n", input, output, inputAfter, outputAfter,
                status, sent ? " (Ctrl+C sent)" : "");
    std::fflush(stdout);
    return input == inputAfter && output == outputAfter;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const bool interrupt = argc > 1 && std::wstring(argv[1]) == L"--interrupt";
    const int first = interrupt ? 2 : 1;
    if (argc <= first) {
        std::printf("usage: code_page_probe [--interrupt] PROGRAM [ARGS...]\n");
        return 2;
    }
    std::wstring line = commandLineWord(argv[first]);
    for (int i = first + 1; i < argc; ++i) line += L" " + commandLineWord(argv[i]);
    SetConsoleCtrlHandler(outlive, TRUE);
    DWORD status = 0;
    bool sent = false;
    if (!interrupt) return setAndRun(line, INFINITE, status, sent) ? 0 : 1;
    // Early Ctrl+C ends the process before its handler is there; a delay
    // past the whole run sends none: in between, the handler's own stop.
    bool same = true;
    for (DWORD delay = 0; delay <= 10000; delay += 10) {
        same = setAndRun(line, delay, status, sent) && same;
        if (status == STOPPED_BY_CTRL_C || !sent) break;
    }
    if (status != STOPPED_BY_CTRL_C) std::printf("code_page_probe: no run was cut by the program's handler\n");
    if (!same) return 1;
    return status == STOPPED_BY_CTRL_C ? 0 : 2;
}
