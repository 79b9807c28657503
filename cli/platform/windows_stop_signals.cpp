// Windows has no signals to block: Ctrl+C, Ctrl+Break and the closing of
// the console come to a handler on a thread of their own. Outside a held
// section it ends the run at once, as the POSIX handler does; inside one it
// records the event and waits for the section's end, then ends the run
// unless the event was taken meanwhile. (When the console closes, Windows
// ends the process a few seconds later whatever the handler does.)
#include <atomic>
#include <vector>

#include <windows.h>

#include "platform/removal_list.h"
#include "platform/stop_signals.h"
#include "platform/windows_console_code_pages.h"
#include "platform/windows_long_path.h"
#include "platform/windows_removed_on_stop.h"
#include "platform/windows_text.h"

namespace ploverdane_cli {
namespace {

// msvcrt's numbers for the first two; Windows has no SIGHUP.
constexpr int STOP_INTERRUPT = 2; // SIGINT
constexpr int STOP_BREAK = 21;    // SIGBREAK
constexpr int STOP_CLOSE = 1;     // as SIGHUP

// Guards what the handler's thread reads: the paths and the line.
CRITICAL_SECTION& guard()
{
    static CRITICAL_SECTION* section = [] {
        auto* made = new CRITICAL_SECTION;
        InitializeCriticalSection(made);
        return made;
    }();
    return *section;
}

// Never destroyed: an event may come while the program exits.
std::vector<std::wstring>& toRemove()
{
    static auto* paths = new std::vector<std::wstring>;
    return *paths;
}

std::vector<std::wstring>& foldersToEmpty()
{
    static auto* folders = new std::vector<std::wstring>;
    return *folders;
}

void emptyAndRemoveFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

std::string& linePrefix()
{
    static auto* text = new std::string("ploverdane: stopped by ");
    return *text;
}

std::string& lineNote()
{
    static auto* text = new std::string;
    return *text;
}

std::atomic<int> heldSections{0};
std::atomic<int> waitingEvent{0};
HANDLE sectionsEnded = nullptr; // set while no section is held

class Locked {
public:
    Locked() { EnterCriticalSection(&guard()); }
    ~Locked() { LeaveCriticalSection(&guard()); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

int stopOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: return STOP_INTERRUPT;
    case CTRL_BREAK_EVENT: return STOP_BREAK;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: return STOP_CLOSE;
    default: return 0;
    }
}

void writeError(const std::string& text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

[[noreturn]] void stopNow(int stop)
{
    const Locked locked;
    for (const std::wstring& path : toRemove()) DeleteFileW(path.c_str());
    for (const std::wstring& folder : foldersToEmpty()) emptyAndRemoveFolder(folder);
    writeError(linePrefix() + stopSignalName(stop) + lineNote() + "\n");
    restoreConsoleCodePages();
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitStatusForSignal(stop)));
    ExitProcess(static_cast<UINT>(exitStatusForSignal(stop)));
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    const int stop = stopOf(event);
    if (stop == 0) return FALSE;
    if (heldSections.load() > 0) {
        waitingEvent.store(stop);
        while (heldSections.load() > 0) WaitForSingleObject(sectionsEnded, INFINITE);
        if (waitingEvent.exchange(0) == 0) return TRUE; // taken by the run
    }
    stopNow(stop);
}

} // namespace

struct StopSignalsHeld::Previous {};

// Windows has no SIGPIPE: a closed pipe fails the write.
void handleStopSignals(const std::string& command, BrokenPipe)
{
    {
        const Locked locked;
        toRemove();
        linePrefix() = "ploverdane " + command + ": stopped by ";
    }
    if (sectionsEnded == nullptr) sectionsEnded = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void setStopNote(const std::string& note)
{
    const Locked locked;
    lineNote() = note;
}

StopSignalsHeld::StopSignalsHeld()
{
    if (heldSections.fetch_add(1) == 0 && sectionsEnded != nullptr) ResetEvent(sectionsEnded);
}

StopSignalsHeld::~StopSignalsHeld()
{
    if (heldSections.fetch_sub(1) == 1 && sectionsEnded != nullptr) SetEvent(sectionsEnded);
}

int StopSignalsHeld::pending() const { return waitingEvent.load(); }

int StopSignalsHeld::take() { return waitingEvent.exchange(0); }

void removeOnStop(const std::filesystem::path& path)
{
    const std::wstring name = extendedPath(path);
    const Locked locked;
    addOnce(toRemove(), name);
}

void forgetOnStop(const std::filesystem::path& path)
{
    const std::wstring name = extendedPath(path);
    const Locked locked;
    dropEvery(toRemove(), name);
}

void removeFolderOnStop(const std::filesystem::path& folder)
{
    const Locked locked;
    addOnce(foldersToEmpty(), folder.native());
}

void forgetFolderOnStop(const std::filesystem::path& folder)
{
    const Locked locked;
    dropEvery(foldersToEmpty(), folder.native());
}

std::string stopSignalName(int signal)
{
    switch (signal) {
    case STOP_INTERRUPT: return "Ctrl+C";
    case STOP_BREAK: return "Ctrl+Break";
    case STOP_CLOSE: return "the closing of the console";
    default: return "a console event";
    }
}

} // namespace ploverdane_cli
