#include "platform/windows_private_folder.h"

#include <algorithm>
#include <string>

#include <windows.h>

#include <winioctl.h>

#include "base/host_error.h"
#include "platform/run_files.h"
#include "platform/separators.h"
#include "platform/stop_signals.h"
#include "platform/windows_removed_on_stop.h"
#include "platform/windows_text.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

constexpr int CREATE_ATTEMPTS = 100;

// The user's own temporary folder: other users have no access to it.
fs::path temporaryFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) throw HostError("no temporary folder: " + windowsErrorText(GetLastError()));
    return fs::path(std::wstring(buffer, length));
}

// GetTempPathW ends the folder in a backslash.
std::string inWords(const fs::path& temporary) { return "%TEMP% (" + shownPath(temporary.parent_path()) + ")"; }

// A failure that is the temporary folder's (full, write-protected) names
// that folder, not the file: the image itself is never written.
[[noreturn]] void fail(const std::string& what, DWORD error, const fs::path& file)
{
    const fs::path temporary = temporaryFolder();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        throw HostError("cannot copy the image's files into a private folder: no space left in " + inWords(temporary));
    if (error == ERROR_WRITE_PROTECT)
        throw HostError("cannot copy the image's files into a private folder: " + inWords(temporary) +
                        " is on a write-protected volume");
    throw HostError(what + ": " + windowsErrorText(error), file);
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle()
    {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

} // namespace

PrivateFolder::PrivateFolder()
{
    const fs::path parent = temporaryFolder();
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        const fs::path candidate =
            parent / fs::u8path("ploverdane-" + std::to_string(currentProcessId()) + "-" + std::to_string(attempt));
        const StopSignalsHeld held;
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            removeFolderOnStop(path_);
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw HostError("cannot make a private folder in " + inWords(parent) + ": " + windowsErrorText(GetLastError()));
}

PrivateFolder::~PrivateFolder()
{
    for (const fs::path& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(path_.c_str());
    forgetFolderOnStop(path_);
}

intptr_t PrivateFolder::created(const std::string& name)
{
    // The stop handler empties the whole folder.
    const fs::path file = path_ / fs::u8path(name);
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail("cannot create", GetLastError(), file);
    files_.push_back(file);
    return reinterpret_cast<intptr_t>(handle);
}

void PrivateFolder::makeSparseFile(const std::string& name, uint64_t size, const std::vector<Part>& parts)
{
    const FileHandle handle(reinterpret_cast<HANDLE>(created(name)));
    const fs::path& file = files_.back();
    // Where the file system has no sparse files (FAT), the size is taken
    // anyway: only slower.
    DWORD returned = 0;
    DeviceIoControl(handle.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle.get()))
        fail("cannot set the size", GetLastError(), file);
    for (const Part& part : parts) {
        for (uint64_t done = 0; done < part.size;) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(part.offset + done);
            at.OffsetHigh = static_cast<DWORD>((part.offset + done) >> 32);
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(part.size - done, 1u << 20));
            if (!WriteFile(handle.get(), part.bytes + done, chunk, &written, &at) || written == 0)
                fail("cannot write", GetLastError(), file);
            done += written;
        }
    }
}

} // namespace ploverdane_cli
