#include "platform/windows_run_files.h"

#include <windows.h>

#include "platform/run_files.h"
#include "platform/stop_signals.h"
#include "platform/windows_commit_files.h"
#include "platform/windows_long_path.h"
#include "platform/windows_text.h"
#include "ploverdane.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

// The same mapping the library uses for its own file errors, so that one
// code means one thing in the error line.
int32_t errorCodeOf(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return ERR_ACCESS_DENIED;
    case ERROR_TOO_MANY_OPEN_FILES: return ERR_TOO_MANY_OPEN_FILES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ERR_FILE_NOT_FOUND;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ERR_DISK_FULL;
    default: return ERR_FILE_SYSTEM;
    }
}

// Six characters that no other attempt of this process has used, and that
// another process, whose id is in the name as well, does not need to avoid.
std::string uniqueSuffix()
{
    static unsigned long long state = [] {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return static_cast<unsigned long long>(now.QuadPart) ^ GetTickCount();
    }();
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    unsigned long long bits = state >> 16;
    for (int i = 0; i < 6; ++i, bits /= 36) suffix += digits[bits % 36];
    return suffix;
}

constexpr int CREATE_ATTEMPTS = 100;

} // namespace

unsigned long currentProcessId() { return GetCurrentProcessId(); }

bool processIsGone(unsigned long id)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

std::string machineName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = sizeof name;
    if (!GetComputerNameA(name, &length)) return {};
    return std::string(name, length);
}

// The creation time of a process that still runs.
std::optional<uint64_t> processStartTime(unsigned long id)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id);
    if (process == nullptr) return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    const bool told = GetProcessTimes(process, &created, &exited, &kernel, &user);
    CloseHandle(process);
    const uint64_t start = uint64_t{created.dwHighDateTime} << 32 | created.dwLowDateTime;
    if (!running || !told || start == 0) return std::nullopt;
    return start;
}

std::optional<CreationFailure> createUniqueFile(const fs::path& folder, const std::string& prefix, fs::path& created)
{
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        const fs::path candidate = folder / fs::u8path(prefix + uniqueSuffix());
        const StopSignalsHeld held;
        // CREATE_NEW fails where any file of that name exists: the file is
        // ours alone, and no one else has it open.
        HANDLE file = CreateFileW(extendedPath(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return CreationFailure{windowsErrorText(error), errorCodeOf(error)};
        }
        removeOnStop(candidate);
        CloseHandle(file);
        created = candidate;
        return std::nullopt;
    }
    return CreationFailure{"no unused temporary name was found", ERR_FILE_SYSTEM};
}

// A copy made read-only for its step, by a run killed before it, too.
void removeFileQuietly(const fs::path& path) { static_cast<void>(removeName(path)); }

} // namespace ploverdane_cli
