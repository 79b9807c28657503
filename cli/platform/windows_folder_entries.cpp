/*
 * Lists a folder and answers what a path is and how large its file is, all through attribute
 * queries that never read file contents. A listing walks the folder with one find handle and turns
 * each name found into an entry; a reparse point costs one extra open, because the find data
 * describes the link and not what it leads to. Failing to read the folder throws, while a path
 * that cannot be queried gives a plain "nothing".
 */
#include <optional>

#include <windows.h>

#include "base/host_error.h"
#include "platform/folder_entries.h"
#include "platform/held_folder.h"
#include "platform/windows_long_path.h"
#include "platform/windows_text.h"

namespace ploverdane_cli {
namespace {

struct FindCloser {
    HANDLE find;
    ~FindCloser() { FindClose(find); }
};

bool isDotOrDotDot(const wchar_t* name)
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// What a reparse point names, as a symbolic link is followed on POSIX.
std::optional<DWORD> attributesOfTarget(const std::wstring& path)
{
    // Without the open-reparse-point flag the open goes through the link to its target. Backup
    // semantics are needed for a target that is a folder.
    HANDLE target =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL known = GetFileInformationByHandle(target, &info);
    CloseHandle(target);
    if (!known) return std::nullopt;
    return info.dwFileAttributes;
}

FolderEntry entryOf(const std::wstring& folder, const WIN32_FIND_DATAW& found)
{
    FolderEntry entry{
        utf8FromWide(found.cFileName), false, {}, false, (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0};
    const std::optional<DWORD> attributes =
        entry.link ? attributesOfTarget(folder + L"\\" + found.cFileName) : found.dwFileAttributes;
    // A dangling link stays in the listing, neither folder nor regular file.
    if (!attributes) {
        entry.kind = "a symbolic link that leads nowhere";
        return entry;
    }
    entry.folder = *attributes & FILE_ATTRIBUTE_DIRECTORY;
    entry.regularFile = !entry.folder;
    if (entry.folder) entry.kind = entry.link ? "a symbolic link to a folder" : "a folder";
    return entry;
}

} // namespace

std::vector<FolderEntry> listFolder(const std::filesystem::path& folder)
{
    const std::wstring extended = extendedPath(folder);
    WIN32_FIND_DATAW found{};
    // A folder path already ending in a backslash, such as a drive root, gets only the star, so no
    // doubled separator arises.
    HANDLE find = FindFirstFileExW((extended + (!extended.empty() && extended.back() == L'\\' ? L"*" : L"\\*")).c_str(),
                                   FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) throw HostError("cannot read the folder: " + lastWindowsErrorText(), folder);
    const FindCloser closer{find};
    std::vector<FolderEntry> entries;
    do {
        if (!isDotOrDotDot(found.cFileName)) entries.push_back(entryOf(extended, found));
    } while (FindNextFileW(find, &found));
    // The loop also ends when reading breaks off midway; only this error code means the list is
    // complete, so a partial one is never returned.
    if (GetLastError() != ERROR_NO_MORE_FILES)
        throw HostError("cannot read the folder: " + lastWindowsErrorText(), folder);
    return entries;
}

PathKind pathKind(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(extendedPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::NOTHING;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::FOLDER : PathKind::OTHER;
}

std::optional<uint64_t> fileSizeOf(const std::filesystem::path& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(extendedPath(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // Widened before the shift, or the high half would be lost: high 1 and low 5 give 4294967301.
    return uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

// The handle held keeps the path leading to it.
std::vector<FolderEntry> listFolder(const HeldFolder& folder) { return listFolder(folder.path()); }

std::optional<uint64_t> fileSizeIn(const HeldFolder& folder, const std::string& name)
{
    return fileSizeOf(folder.accessPathOf(name));
}

} // namespace ploverdane_cli
