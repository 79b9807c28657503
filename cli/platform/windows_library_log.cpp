#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>

#include <windows.h>

#include "base/host_error.h"
#include "platform/library_log.h"
#include "platform/library_names.h"
#include "platform/run_files.h"
#include "platform/separators.h"
#include "platform/stop_signals.h"
#include "platform/windows_long_path.h"
#include "platform/windows_run_files.h"
#include "platform/windows_text.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

constexpr const char* LOG_VARIABLE = "PLOVERDANE_LOG";

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

fs::path temporaryFolder()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD size = GetTempPathW(MAX_PATH + 1, buffer);
    if (size == 0 || size > MAX_PATH) return fs::current_path();
    return fs::path(std::wstring(buffer, size));
}

const std::wstring NAME_PREFIX = L"ploverdane-log-";

// "ploverdane-log-<pid>-XXXXXX": the process id tells a later run whose it is.
unsigned long processOfName(const std::wstring& name)
{
    if (name.compare(0, NAME_PREFIX.size(), NAME_PREFIX) != 0) return 0;
    const wchar_t* digits = name.c_str() + NAME_PREFIX.size();
    wchar_t* end = nullptr;
    const unsigned long id = std::wcstoul(digits, &end, 10);
    return end != digits && *end == L'-' ? id : 0;
}

// The reports of runs that no longer exist, left by a kill: the C runtime
// that the library opens its report with cannot share a file marked for
// deletion on close, so the name outlives a killed run. This run has made
// none yet, so one with its own process id is from an earlier process that
// had the same id (Windows reuses them soon).
void removeLeftoverLogs(const fs::path& folder)
{
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder / (NAME_PREFIX + L"*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const unsigned long id = processOfName(found.cFileName);
        if (id != 0 && (id == currentProcessId() || processIsGone(id))) DeleteFileW((folder / found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Made new (CREATE_NEW) in the user's temporary folder, then opened for
// reading back, sharing with the library's fopen for writing.
std::string createPrivateLog(HANDLE& reader)
{
    fs::path made;
    const fs::path folder = temporaryFolder();
    removeLeftoverLogs(folder);
    const std::string prefix = "ploverdane-log-" + std::to_string(currentProcessId()) + "-";
    if (const auto failure = createUniqueFile(folder, prefix, made))
        throw HostError("cannot create a file for the library's report: " + failure->text, folder);
    reader =
        CreateFileW(extendedPath(made).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reader == INVALID_HANDLE_VALUE) {
        const std::string why = lastWindowsErrorText();
        DeleteFileW(extendedPath(made).c_str());
        forgetOnStop(made);
        throw HostError("cannot open the file for the library's report: " + why, made);
    }
    return made.u8string();
}

// Through the C runtime that the DLL shares with us (msvcrt): its getenv
// sees what _putenv sets, not what SetEnvironmentVariable alone sets. The
// value is the name the library's fopen takes.
void setLibraryVariable(const std::string& value) { _putenv((std::string(LOG_VARIABLE) + "=" + value).c_str()); }

} // namespace

LibraryLog::LibraryLog() : handle_(reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE))
{
    HANDLE reader = INVALID_HANDLE_VALUE;
    path_ = createPrivateLog(reader);
    handle_ = reinterpret_cast<intptr_t>(reader);
    if (const char* value = std::getenv(LOG_VARIABLE)) previous_ = value;
    try {
        setLibraryVariable(libraryFileName(fs::u8path(path_)));
    } catch (...) {
        CloseHandle(reader);
        DeleteFileW(extendedPath(fs::u8path(path_)).c_str());
        forgetOnStop(fs::u8path(path_));
        throw;
    }
}

LibraryLog::~LibraryLog()
{
    setLibraryVariable(previous_ ? *previous_ : std::string());
    CloseHandle(handleOf(handle_));
    DeleteFileW(extendedPath(fs::u8path(path_)).c_str());
    forgetOnStop(fs::u8path(path_));
}

std::string LibraryLog::text() const
{
    std::string text;
    char buffer[65536];
    for (uint64_t at = 0;;) {
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!ReadFile(handleOf(handle_), buffer, sizeof buffer, &got, &position)) {
            if (GetLastError() == ERROR_HANDLE_EOF) return text;
            throw HostError("cannot read the library's report: " + lastWindowsErrorText(), fs::u8path(path_));
        }
        if (got == 0) return text;
        if (text.size() + got > MAX_BYTES)
            throw HostError("the library's report of the run is larger than " + std::to_string(MAX_BYTES >> 20) +
                                " MiB; it was not read",
                            fs::u8path(path_));
        text.append(buffer, got);
        at += got;
    }
}

// The library's writes to the report fail without a word; one block more,
// written here and taken back, tells whether the volume is full or
// write-protected.
std::optional<std::string> LibraryLog::whyWritesFail() const
{
    HANDLE file = CreateFileW(extendedPath(fs::u8path(path_)).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    LARGE_INTEGER size{};
    DWORD error = 0;
    if (GetFileSizeEx(file, &size)) {
        static const char BLOCK[4096] = {};
        OVERLAPPED end{};
        end.Offset = size.LowPart;
        end.OffsetHigh = static_cast<DWORD>(size.HighPart);
        DWORD written = 0;
        if (!WriteFile(file, BLOCK, sizeof BLOCK, &written, &end) || !FlushFileBuffers(file)) error = GetLastError();
        if (SetFilePointerEx(file, size, nullptr, FILE_BEGIN)) SetEndOfFile(file);
    }
    CloseHandle(file);
    // GetTempPathW ends the folder in a backslash.
    const std::string folder = "%TEMP% (" + shownPath(temporaryFolder().parent_path()) + ")";
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return "no space left in " + folder;
    if (error == ERROR_WRITE_PROTECT) return folder + " is on a write-protected volume";
    return std::nullopt;
}

} // namespace ploverdane_cli
