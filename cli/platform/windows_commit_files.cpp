#include "platform/windows_commit_files.h"

#include <windows.h>

#include "platform/windows_long_path.h"
#include "platform/windows_text.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

Outcome lastFailure() { return Outcome::failed(lastWindowsErrorText()); }

DWORD attributesOf(const fs::path& path) { return GetFileAttributesW(extendedPath(path).c_str()); }

bool isReadOnly(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// The attributes read through path, as they may be written back to its file.
// Wine shows a name that starts with a dot (the program's own names) as
// hidden; written back, that would hide every other name of the file.
DWORD attributesToKeep(DWORD attributes, const fs::path& path)
{
    if (path.filename().native().rfind(L".", 0) == 0) attributes &= ~DWORD{FILE_ATTRIBUTE_HIDDEN};
    return attributes == 0 ? DWORD{FILE_ATTRIBUTE_NORMAL} : attributes;
}

bool setReadOnly(const fs::path& path, bool readOnly)
{
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (isReadOnly(attributes) == readOnly) return true;
    const DWORD kept = attributesToKeep(attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}, path);
    return SetFileAttributesW(extendedPath(path).c_str(), readOnly ? kept | FILE_ATTRIBUTE_READONLY : kept);
}

// CreateHardLinkW refuses for reasons that a copy gets round: no links on
// the file system (FAT, exFAT, some network shares), too many links.
bool linkUnavailable(DWORD error)
{
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_TOO_MANY_LINKS ||
        error == ERROR_NOT_SAME_DEVICE || error == ERROR_CALL_NOT_IMPLEMENTED;
}

Outcome moveOver(const fs::path& from, const fs::path& to)
{
    if (MoveFileExW(extendedPath(from).c_str(), extendedPath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Outcome::done();
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
        return Outcome::failed(windowsErrorText(error) + " (another program may have the file open)");
    return Outcome::failed(windowsErrorText(error));
}

} // namespace

Outcome syncFile(const fs::path& file)
{
    HANDLE handle =
        CreateFileW(extendedPath(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastFailure();
    const BOOL flushed = FlushFileBuffers(handle);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!flushed) return Outcome::failed(windowsErrorText(error));
    return Outcome::done();
}

Outcome syncFolder(const fs::path&) { return Outcome::done(); }

// A copy stays writable until replaceName puts it in place, which gives it
// the read-only attribute of the file it replaces; everything else it takes
// from the folder. (A copy made by CopyFileW comes read-only from a
// read-only file, and could not be flushed.)
Outcome takeOverPermissions(const fs::path& copy, const fs::path&)
{
    if (!setReadOnly(copy, false)) return Outcome::failed("cannot make the copy writable: " + lastWindowsErrorText());
    return Outcome::done();
}

bool nameExists(const fs::path& path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

LinkResult linkName(const fs::path& file, const fs::path& name, std::string& failure)
{
    if (CreateHardLinkW(extendedPath(name).c_str(), extendedPath(file).c_str(), nullptr)) return LinkResult::LINKED;
    const DWORD error = GetLastError();
    failure = windowsErrorText(error);
    return linkUnavailable(error) ? LinkResult::NO_LINKS : LinkResult::FAILED;
}

// MoveFileExW will not replace a read-only file. The file that takes the
// place is read-only before the step, so that a run killed after it leaves
// no writable file in place; the old one is writable for the step alone.
Outcome replaceName(const fs::path& from, const fs::path& to, const fs::path& oldAlsoAt)
{
    const bool wasReadOnly = isReadOnly(attributesOf(to));
    if (wasReadOnly && !setReadOnly(from, true))
        return Outcome::failed("cannot make the patched copy read-only: " + lastWindowsErrorText());
    if (wasReadOnly && !setReadOnly(to, false)) {
        const Outcome cleared = Outcome::failed("cannot clear the read-only attribute: " + lastWindowsErrorText());
        setReadOnly(from, false);
        return cleared;
    }
    const Outcome moved = moveOver(from, to);
    if (!moved.ok()) {
        if (wasReadOnly) {
            setReadOnly(to, true);
            setReadOnly(from, false);
        }
        return moved;
    }
    // In place: a failure to give the old file its attribute back is left
    // unsaid, as nothing could undo the step.
    if (wasReadOnly && !oldAlsoAt.empty()) setReadOnly(oldAlsoAt, true);
    return Outcome::done();
}

bool hasReadOnlyAttribute(const fs::path& file) { return isReadOnly(attributesOf(file)); }

Outcome giveReadOnlyAttribute(const fs::path& file)
{
    if (!setReadOnly(file, true)) return lastFailure();
    return Outcome::done();
}

// DeleteFileW refuses a read-only file, and the attribute belongs to the
// file, not to the name: another name of the same file (a recovery name is
// one) keeps it, set again through a handle opened before the name went.
Outcome removeName(const fs::path& path)
{
    if (!isReadOnly(attributesOf(path))) {
        if (DeleteFileW(extendedPath(path).c_str())) return Outcome::done();
        return lastFailure();
    }
    HANDLE file = CreateFileW(extendedPath(path).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastFailure();
    FILE_BASIC_INFO info{};
    Outcome removed = Outcome::done();
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info)) {
        removed = lastFailure();
    } else {
        FILE_BASIC_INFO writable = info;
        info.FileAttributes = attributesToKeep(info.FileAttributes, path);
        writable.FileAttributes = attributesToKeep(info.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY}, path);
        if (!SetFileInformationByHandle(file, FileBasicInfo, &writable, sizeof writable)) removed = lastFailure();
        else if (!DeleteFileW(extendedPath(path).c_str())) removed = lastFailure();
        SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
    }
    CloseHandle(file);
    return removed;
}

} // namespace ploverdane_cli
