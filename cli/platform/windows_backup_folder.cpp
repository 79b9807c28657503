#include "platform/backup_folder.h"

#include <vector>

#include <windows.h>

#include "base/host_error.h"
#include "platform/windows_long_path.h"
#include "platform/windows_text.h"

namespace ploverdane_cli {
namespace fs = std::filesystem;

struct BackupFolder::Handle {
    std::vector<fs::path> kept;
    std::vector<fs::path> copies; // a hard link's content is the file's own, on disk already
};

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path)
{
    throw HostError(what + ": " + lastWindowsErrorText(), path);
}

fs::path numberedName(const fs::path& path, int number)
{
    if (number == 1) return path;
    fs::path name = path;
    name += "-" + std::to_string(number);
    return name;
}

} // namespace

BackupFolder::BackupFolder(const fs::path& path, bool numbered)
{
    for (int number = 1;; ++number) {
        const fs::path candidate = numberedName(path, number);
        if (CreateDirectoryW(extendedPath(candidate).c_str(), nullptr)) {
            path_ = candidate;
            break;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS || !numbered) fail("cannot make the backup folder", candidate);
    }
    // The name just made, and not a junction put in its place since.
    const DWORD attributes = GetFileAttributesW(extendedPath(path_).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        throw HostError("the backup folder is no longer the folder made", path_);
    handle_ = std::make_unique<Handle>();
}

BackupFolder::~BackupFolder() = default;

void BackupFolder::keep(const fs::path& source, const std::string& name)
{
    const fs::path target = path_ / fs::u8path(name);
    if (!CreateHardLinkW(extendedPath(target).c_str(), extendedPath(source).c_str(), nullptr)) {
        if (!CopyFileW(extendedPath(source).c_str(), extendedPath(target).c_str(), TRUE))
            fail("cannot keep a backup of the file", source);
        handle_->copies.push_back(target);
    }
    handle_->kept.push_back(target);
}

// Windows flushes files, not folders' entries. A copy of a read-only file
// is read-only: writable only for its flush.
void BackupFolder::sync()
{
    for (const fs::path& file : handle_->copies) {
        const DWORD attributes = GetFileAttributesW(extendedPath(file).c_str());
        const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
        if (readOnly) SetFileAttributesW(extendedPath(file).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        HANDLE handle = CreateFileW(extendedPath(file).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) fail("cannot sync the backup to disk", file);
        const BOOL flushed = FlushFileBuffers(handle);
        CloseHandle(handle);
        if (readOnly) SetFileAttributesW(extendedPath(file).c_str(), attributes);
        if (!flushed) fail("cannot sync the backup to disk", file);
    }
}

void BackupFolder::discard()
{
    for (const fs::path& file : handle_->kept) {
        SetFileAttributesW(extendedPath(file).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(extendedPath(file).c_str());
    }
    handle_->kept.clear();
    handle_->copies.clear();
    RemoveDirectoryW(extendedPath(path_).c_str());
}

// A drive's or share's root has no parent on the same volume. "\\?\C:"
// and "\\.\C:" are the drive "C:" itself.
bool isFileSystemRoot(const fs::path& folder)
{
    std::wstring text = folder.native();
    if (text.rfind(L"\\\\?\\", 0) == 0 || text.rfind(L"\\\\.\\", 0) == 0) text.erase(0, 4);
    const fs::path plain(text);
    return plain.has_root_path() && plain.relative_path().empty();
}

} // namespace ploverdane_cli
