#include "platform/windows_private_folder.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include <winioctl.h>

#include "base/host_error.h"
#include "platform/folder_entries.h"
#include "platform/owner_mark.h"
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
    // On success the length leaves out the closing null; a larger value is the room that would
    // have been needed.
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

// Closes the handle on every way out of makeSparseFile, a throw included. An open handle, which
// shares nothing, would make the destructor's DeleteFileW fail.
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

// "ploverdane-image-<owner mark>-<attempt>": the mark tells a later run
// whether the run that made it is gone.
const std::string FOLDER_PREFIX = "ploverdane-image-";
// How earlier versions named it: "ploverdane-<process id>-<attempt>".
const std::string OLD_FOLDER_PREFIX = "ploverdane-";

bool allDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Whether a folder of %TEMP% is the private folder of a run that is gone:
// a kill leaves it, as it leaves the library's report.
bool isLeftover(const std::string& name)
{
    const size_t attemptAt = name.rfind('-');
    if (attemptAt == std::string::npos || !allDigits(name.substr(attemptAt + 1))) return false;
    if (name.compare(0, FOLDER_PREFIX.size(), FOLDER_PREFIX) == 0 && attemptAt > FOLDER_PREFIX.size())
        return ownerIsGone(name.substr(FOLDER_PREFIX.size(), attemptAt - FOLDER_PREFIX.size()));
    if (name.compare(0, OLD_FOLDER_PREFIX.size(), OLD_FOLDER_PREFIX) != 0 || attemptAt <= OLD_FOLDER_PREFIX.size())
        return false;
    const std::string id = name.substr(OLD_FOLDER_PREFIX.size(), attemptAt - OLD_FOLDER_PREFIX.size());
    return allDigits(id) && id.size() <= 10 && processIsGone(std::strtoul(id.c_str(), nullptr, 10));
}

// Failures are left unsaid: the next run tries again.
void removeLeftoverFolders(const fs::path& parent)
{
    std::vector<FolderEntry> entries;
    try {
        entries = listFolder(parent);
    } catch (const HostError&) {
        return;
    }
    for (const FolderEntry& entry : entries) {
        if (!entry.folder || entry.link || !isLeftover(entry.name)) continue;
        const fs::path folder = parent / fs::u8path(entry.name);
        try {
            for (const FolderEntry& file : listFolder(folder))
                if (!file.folder) removeFileQuietly(folder / fs::u8path(file.name));
        } catch (const HostError&) {
            continue;
        }
        RemoveDirectoryW(folder.c_str());
    }
}

} // namespace

PrivateFolder::PrivateFolder()
{
    const fs::path parent = temporaryFolder();
    removeLeftoverFolders(parent);
    const std::string mark = ownerMark();
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        const fs::path candidate = parent / fs::u8path(FOLDER_PREFIX + mark + "-" + std::to_string(attempt));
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
    // Removes only an empty folder, hence after the files. The stop handler forgets the folder
    // last, so an event during the clean-up still finds it.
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
