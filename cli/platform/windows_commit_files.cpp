#include "platform/windows_commit_files.h"

#include <windows.h>

#include "platform/windows_long_path.h"
#include "platform/windows_text.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

Failure lastFailure() { return lastWindowsErrorText(); }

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

Failure moveOver(const fs::path& from, const fs::path& to)
{
    if (MoveFileExW(extendedPath(from).c_str(), extendedPath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return std::nullopt;
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
        return windowsErrorText(error) + " (another program may have the file open)";
    return windowsErrorText(error);
}

} // namespace

Failure syncFile(const fs::path& file)
{
    HANDLE handle =
        CreateFileW(extendedPath(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastFailure();
    const BOOL flushed = FlushFileBuffers(handle);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!flushed) return windowsErrorText(error);
    return std::nullopt;
}

Failure syncFolder(const fs::path&) { return std::nullopt; }

// A copy stays writable until replaceName puts it in place, which gives it
// the read-only attribute of the file it replaces; everything else it takes
// from the folder. (A copy made by CopyFileW comes read-only from a
// read-only file, and could not be flushed.)
Failure takeOverPermissions(const fs::path& copy, const fs::path&)
{
    if (!setReadOnly(copy, false)) return "cannot make the copy writable: " + *lastFailure();
    return std::nullopt;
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
Failure replaceName(const fs::path& from, const fs::path& to, const fs::path& oldAlsoAt)
{
    const bool wasReadOnly = isReadOnly(attributesOf(to));
    if (wasReadOnly && !setReadOnly(from, true)) return "cannot make the patched copy read-only: " + *lastFailure();
    if (wasReadOnly && !setReadOnly(to, false)) {
        const Failure failure = "cannot clear the read-only attribute: " + *lastFailure();
        setReadOnly(from, false);
        return failure;
    }
    if (const Failure failure = moveOver(from, to)) {
        if (wasReadOnly) {
            setReadOnly(to, true);
            setReadOnly(from, false);
        }
        return failure;
    }
    // In place: a failure to give the old file its attribute back is left
    // unsaid, as nothing could undo the step.
    if (wasReadOnly && !oldAlsoAt.empty()) setReadOnly(oldAlsoAt, true);
    return std::nullopt;
}

bool hasReadOnlyAttribute(const fs::path& file) { return isReadOnly(attributesOf(file)); }

Failure giveReadOnlyAttribute(const fs::path& file)
{
    if (!setReadOnly(file, true)) return lastFailure();
    return std::nullopt;
}

Failure copyContent(const fs::path& from, const fs::path& to)
{
    if (!CopyFileW(extendedPath(from).c_str(), extendedPath(to).c_str(), FALSE)) return lastFailure();
    return std::nullopt;
}

// DeleteFileW refuses a read-only file, and the attribute belongs to the
// file, not to the name: another name of the same file (a recovery name is
// one) keeps it, set again through a handle opened before the name went.
Failure removeName(const fs::path& path)
{
    if (!isReadOnly(attributesOf(path))) {
        if (DeleteFileW(extendedPath(path).c_str())) return std::nullopt;
        return lastFailure();
    }
    HANDLE file = CreateFileW(extendedPath(path).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastFailure();
    FILE_BASIC_INFO info{};
    Failure failure;
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info)) {
        failure = lastFailure();
    } else {
        FILE_BASIC_INFO writable = info;
        info.FileAttributes = attributesToKeep(info.FileAttributes, path);
        writable.FileAttributes = attributesToKeep(info.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY}, path);
        if (!SetFileInformationByHandle(file, FileBasicInfo, &writable, sizeof writable)) failure = lastFailure();
        else if (!DeleteFileW(extendedPath(path).c_str())) failure = lastFailure();
        SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
    }
    CloseHandle(file);
    return failure;
}

} // namespace ploverdane_cli
