/*
 * Builds a backup under a partial name, fills it with hard links or flushed copies, and renames it
 * to its final name in complete(), so that a folder gets the final name only once it is filled.
 * The names made are recorded on the way, and discard() deletes them before the folder itself. The
 * free functions clear a partial folder left by an interrupted run and answer questions about
 * names and folders before a backup is placed there.
 */
#include <vector>

#include <windows.h>

#include "base/host_error.h"
#include "platform/backup_folder.h"
#include "platform/windows_long_path.h"
#include "platform/windows_text.h"

namespace ploverdane_cli {
namespace fs = std::filesystem;

struct BackupFolder::Handle {
    // Full paths under the partial name, in the order made, so they lead to the files only while
    // the folder bears that name. A copied file is listed twice, as its staging name and as its
    // final one.
    std::vector<fs::path> kept;
};

namespace {

const wchar_t* const COPY_SUFFIX = L".ploverdane-copy";

// The words come from the thread's last error, so this must follow the failed call before another
// one changes it.
[[noreturn]] void fail(const std::string& what, const fs::path& path)
{
    throw HostError(what + ": " + lastWindowsErrorText(), path);
}

bool isPlainFolder(DWORD attributes)
{
    // A junction has the directory attribute too; the reparse point test keeps the code from
    // working in the folder it leads to.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A copy of a read-only file is read-only: writable only for its flush.
bool flushFile(const fs::path& file)
{
    const DWORD attributes = GetFileAttributesW(extendedPath(file).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set and would pass for read-only, so it is ruled out
    // first.
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly) SetFileAttributesW(extendedPath(file).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    HANDLE handle =
        CreateFileW(extendedPath(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BOOL flushed = FALSE;
    if (handle != INVALID_HANDLE_VALUE) {
        flushed = FlushFileBuffers(handle);
        CloseHandle(handle);
    }
    if (readOnly) SetFileAttributesW(extendedPath(file).c_str(), attributes);
    return flushed;
}

bool removeFile(const fs::path& file)
{
    SetFileAttributesW(extendedPath(file).c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(extendedPath(file).c_str());
}

// Without MOVEFILE_REPLACE_EXISTING: fails where to exists.
bool renameNoReplace(const fs::path& from, const fs::path& to)
{
    return MoveFileExW(extendedPath(from).c_str(), extendedPath(to).c_str(), MOVEFILE_WRITE_THROUGH);
}

} // namespace

BackupFolder::BackupFolder(const fs::path& place) : place_(place), partial_(partialBackupNameOf(place))
{
    // CreateDirectoryW fails where the name exists, so a partial folder of an earlier run must be
    // gone by now (removePartialBackup).
    if (!CreateDirectoryW(extendedPath(partial_).c_str(), nullptr)) fail("cannot make the backup folder", partial_);
    // The name just made, and not a junction put in its place since.
    if (!isPlainFolder(GetFileAttributesW(extendedPath(partial_).c_str())))
        throw HostError("the backup folder is no longer the folder made", partial_);
    handle_ = std::make_unique<Handle>();
}

// Deletes nothing on disk: without a call of discard() the folder stays, partial or complete.
BackupFolder::~BackupFolder() = default;

// Windows flushes files, not folders' entries: a copy is flushed under a
// name of its own before it gets the file's name.
void BackupFolder::keep(const fs::path& source, const std::string& name)
{
    const fs::path target = partial_ / fs::u8path(name);
    // A link shares the file's data, so there is nothing to copy or flush. Whatever makes it fail,
    // a copy is tried next.
    if (!CreateHardLinkW(extendedPath(target).c_str(), extendedPath(source).c_str(), nullptr)) {
        fs::path staging = target;
        staging += COPY_SUFFIX;
        if (!CopyFileW(extendedPath(source).c_str(), extendedPath(staging).c_str(), TRUE))
            fail("cannot keep a backup of the file", source);
        // Recorded before the flush and the rename, so that discard() finds the copy when either
        // throws. Once renamed, the staging name is gone and its deletion merely fails, which
        // discard() passes over.
        handle_->kept.push_back(staging);
        if (!flushFile(staging)) fail("cannot sync the backup to disk", source);
        if (!renameNoReplace(staging, target)) fail("cannot name the backup", source);
    }
    handle_->kept.push_back(target);
}

void BackupFolder::complete()
{
    if (!renameNoReplace(partial_, place_)) fail("cannot give the backup folder its name", place_);
    complete_ = true;
}

void BackupFolder::discard()
{
    // Back to the partial name first: the recorded paths lead to the files again, and a run killed
    // during the deletions leaves no half-empty folder under the final name.
    if (complete_) {
        if (!renameNoReplace(place_, partial_)) return; // stays, whole, under its name
        complete_ = false;
    }
    for (const fs::path& file : handle_->kept) removeFile(file);
    handle_->kept.clear();
    RemoveDirectoryW(extendedPath(partial_).c_str());
}

void removePartialBackup(const fs::path& place)
{
    const fs::path partial = partialBackupNameOf(place);
    const DWORD attributes = GetFileAttributesW(extendedPath(partial).c_str());
    // A missing name or parent means there is nothing to clean up; other errors, such as denied
    // access, are reported below.
    if (attributes == INVALID_FILE_ATTRIBUTES &&
        (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND))
        return;
    const std::string what = "cannot remove the backup folder an interrupted fix did not finish";
    if (!isPlainFolder(attributes)) {
        if (attributes != INVALID_FILE_ATTRIBUTES) SetLastError(ERROR_DIRECTORY);
        fail(what, partial);
    }
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW((extendedPath(partial) + L"\\*").c_str(), &entry);
    if (listing != INVALID_HANDLE_VALUE) {
        // The names are gathered and the listing closed before the first deletion, as an open
        // search handle could keep the folder from going. Subfolders are left out, "." and ".."
        // among them; a real one makes RemoveDirectoryW fail below.
        std::vector<fs::path> files;
        do
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(partial / entry.cFileName);
        while (FindNextFileW(listing, &entry));
        FindClose(listing);
        for (const fs::path& file : files)
            if (!removeFile(file)) fail(what, file);
    }
    if (!RemoveDirectoryW(extendedPath(partial).c_str())) fail(what, partial);
}

bool backupNameTaken(const fs::path& path)
{
    // A name that cannot be looked up, for want of access for instance, counts as taken; it is
    // free only when Windows says that it or its path was not found.
    if (GetFileAttributesW(extendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// Whether the folder may be written is its access list's business, known
// only by trying.
std::string backupParentProblem(const fs::path& folder)
{
    const DWORD attributes = GetFileAttributesW(extendedPath(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastWindowsErrorText();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return windowsErrorText(ERROR_DIRECTORY);
    return {};
}

// A drive's or share's root has no parent on the same volume. "\\?\C:"
// and "\\.\C:" are the drive "C:" itself.
bool isFileSystemRoot(const fs::path& folder)
{
    std::wstring text = folder.native();
    // Both prefixes are four characters long: "\\?\C:\" becomes "C:\", which has a root and
    // nothing after it, so the answer is true; "\\?\C:\a" leaves "a" after the root, so it is
    // false.
    if (text.rfind(L"\\\\?\\", 0) == 0 || text.rfind(L"\\\\.\\", 0) == 0) text.erase(0, 4);
    const fs::path plain(text);
    return plain.has_root_path() && plain.relative_path().empty();
}

} // namespace ploverdane_cli
