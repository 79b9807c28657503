#include <windows.h>

#include "base/host_error.h"
#include "platform/own_file.h"
#include "platform/windows_long_path.h"
#include "platform/windows_text.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {

// Windows keeps no one owner who alone may write: the folder's access list
// decides that. What is checked is that the name is a file of its own, not
// a link or junction to one elsewhere.
OwnFileRead readOwnFile(const fs::path& folder, const std::string& name, size_t limit)
{
    const fs::path path = folder / fs::u8path(name);
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, and
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened, so both reach the checks below. Sharing
    // only reads keeps writers out while the handle is open, so the size stays true.
    HANDLE file = CreateFileW(extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        throw HostError("cannot read: " + windowsErrorText(error), path);
    }
    OwnFileRead read;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        // Taken before CloseHandle, which may change the last error.
        const DWORD error = GetLastError();
        CloseHandle(file);
        throw HostError("cannot read: " + windowsErrorText(error), path);
    }
    const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    // Asked before the folder test, since a junction has both attributes.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        read = {OwnFileRead::State::NOT_OURS, {}, "it is a link"};
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        read = {OwnFileRead::State::NOT_OURS, {}, "it is a folder, not a regular file"};
    } else if (size > limit) {
        read = {OwnFileRead::State::NOT_OURS, {}, "it is too large"};
    } else {
        read.state = OwnFileRead::State::READ;
        read.content.resize(static_cast<size_t>(size));
        DWORD got = 0;
        if (size > 0 && (!ReadFile(file, &read.content[0], static_cast<DWORD>(size), &got, nullptr) || got != size)) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            throw HostError("cannot read: " + windowsErrorText(error), path);
        }
    }
    CloseHandle(file);
    return read;
}

} // namespace ploverdane_cli
