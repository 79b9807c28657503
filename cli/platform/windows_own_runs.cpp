#include <atomic>

#include <windows.h>

#include "base/host_error.h"
#include "platform/own_runs.h"
#include "platform/windows_text.h"

namespace ploverdane_cli {
namespace {

// The handler runs on a thread of its own: it notes the event and wakes the
// wait. Every run shares the console, so it gets the same event itself.
std::atomic<int> noted{0};
HANDLE stopEvent = nullptr;

constexpr int SIGINT_NUMBER = 2;
constexpr int SIGBREAK_NUMBER = 21;
constexpr int SIGHUP_NUMBER = 1;

BOOL WINAPI noteStop(DWORD event)
{
    const int signal = event == CTRL_C_EVENT ? SIGINT_NUMBER
        : event == CTRL_BREAK_EVENT          ? SIGBREAK_NUMBER
                                             : SIGHUP_NUMBER;
    noted.store(signal);
    if (stopEvent) SetEvent(stopEvent);
    // Closing the console ends the process once the handler returns: the
    // wait for the runs gets this long to see them end.
    if (event == CTRL_CLOSE_EVENT) Sleep(4000);
    return TRUE;
}

std::wstring ownProgram()
{
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        throw HostError("cannot find the program's own file: " + lastWindowsErrorText());
    path.resize(length);
    return path;
}

// A temporary file the run writes its output into; gone once closed.
HANDLE outputFile()
{
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"plv", 0, name) == 0)
        throw HostError("cannot make a file for a run's output: " + lastWindowsErrorText());
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE file =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const std::string why = lastWindowsErrorText();
        DeleteFileW(name);
        throw HostError("cannot make a file for a run's output: " + why);
    }
    return file;
}

std::string contentOf(HANDLE file)
{
    std::string text;
    LARGE_INTEGER start{};
    SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

} // namespace

struct OwnRuns::Platform {
    struct Run {
        HANDLE process = nullptr;
        HANDLE out = nullptr;
        HANDLE err = nullptr;
    };
    std::wstring program;
    std::vector<Run> runs;
    size_t running = 0;
};

OwnRuns::OwnRuns() : platform_(std::make_unique<Platform>())
{
    noted.store(0);
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(noteStop, TRUE);
}

OwnRuns::~OwnRuns()
{
    for (Platform::Run& run : platform_->runs) {
        if (run.process) {
            TerminateProcess(run.process, 1);
            WaitForSingleObject(run.process, INFINITE);
            CloseHandle(run.process);
        }
        if (run.out) CloseHandle(run.out);
        if (run.err) CloseHandle(run.err);
    }
    SetConsoleCtrlHandler(noteStop, FALSE);
    if (stopEvent) CloseHandle(stopEvent);
    stopEvent = nullptr;
}

size_t OwnRuns::start(const std::vector<std::string>& arguments)
{
    if (platform_->running >= MOST_OWN_RUNS) throw HostError("too many runs at once");
    if (platform_->program.empty()) platform_->program = ownProgram();
    std::wstring commandLine = commandLineWord(platform_->program);
    for (const std::string& argument : arguments) commandLine += L" " + commandLineWord(wideFromUtf8(argument));
    Platform::Run run;
    run.out = outputFile();
    try {
        run.err = outputFile();
    } catch (...) {
        CloseHandle(run.out);
        throw;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = run.out;
    startup.hStdError = run.err;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(platform_->program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started)) {
        const std::string why = lastWindowsErrorText();
        CloseHandle(run.out);
        CloseHandle(run.err);
        throw HostError("cannot start a run of the program: " + why);
    }
    CloseHandle(started.hThread);
    run.process = started.hProcess;
    platform_->runs.push_back(run);
    ++platform_->running;
    return platform_->runs.size() - 1;
}

size_t OwnRuns::running() const { return platform_->running; }

std::optional<std::pair<size_t, OwnRunResult>> OwnRuns::waitForOne()
{
    if (platform_->running == 0) return std::nullopt;
    std::vector<HANDLE> handles;
    std::vector<size_t> numbers;
    for (size_t number = 0; number < platform_->runs.size(); ++number) {
        if (!platform_->runs[number].process) continue;
        handles.push_back(platform_->runs[number].process);
        numbers.push_back(number);
    }
    const bool watchStop = noted.load() == 0 && stopEvent;
    if (watchStop) handles.push_back(stopEvent);
    const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
    if (woken == WAIT_FAILED) throw HostError("cannot wait for a run of the program: " + lastWindowsErrorText());
    const size_t index = woken - WAIT_OBJECT_0;
    if (index >= numbers.size()) return std::nullopt; // the stop event
    Platform::Run& run = platform_->runs[numbers[index]];
    DWORD code = 0;
    GetExitCodeProcess(run.process, &code);
    CloseHandle(run.process);
    run.process = nullptr;
    --platform_->running;
    OwnRunResult result;
    result.exitStatus = static_cast<int>(code);
    result.out = contentOf(run.out);
    result.err = contentOf(run.err);
    CloseHandle(run.out);
    CloseHandle(run.err);
    run.out = run.err = nullptr;
    return std::make_pair(numbers[index], std::move(result));
}

int OwnRuns::stopSignal() const { return noted.load(); }

} // namespace ploverdane_cli
