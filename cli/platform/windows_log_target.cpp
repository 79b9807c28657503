// The Windows form of the rules in log_target.h. Windows has no FIFOs to
// tell from files by their type: a device name (NUL, CON) counts as a
// stream; everything else that is not a folder is a regular file.
#include <cstdio>
#include <cwchar>
#include <iostream>
#include <optional>

#include <windows.h>

#include "base/host_error.h"
#include "platform/log_target.h"
#include "platform/owner_mark.h"
#include "platform/run_files.h"
#include "platform/stop_signals.h"
#include "platform/windows_commit_files.h"
#include "platform/windows_file_id.h"
#include "platform/windows_long_path.h"
#include "platform/windows_run_files.h"
#include "platform/windows_text.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

const std::string TEMPORARY_PREFIX = ".ploverdane-log-";

[[noreturn]] void refuse(const LogTarget& target, const fs::path& named, const std::string& what)
{
    throw HostError(target.source + " " + what, named);
}

FileId setFolderOf(const LogTarget& target) { return {target.setFolderDevice, target.setFolderInode}; }

// The file or folder a path names, links followed, as an extended path
// ("\\?\..."): std::filesystem::canonical takes neither those nor long paths.
std::optional<std::wstring> finalPathOf(const fs::path& path)
{
    HANDLE handle = CreateFileW(extendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring final(MAX_PATH, L'\0');
    DWORD size =
        GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    if (size >= final.size()) {
        final.resize(size);
        size = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    }
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (size == 0 || size >= final.size()) {
        SetLastError(error);
        return std::nullopt;
    }
    final.resize(size);
    return final;
}

// The folder above an extended path, or nothing at the root of its drive
// ("\\?\C:\") or share ("\\?\UNC\server\share").
std::optional<std::wstring> parentOf(const std::wstring& path)
{
    const std::wstring unc = L"\\\\?\\UNC\\";
    const size_t rootStart = path.compare(0, unc.size(), unc) == 0 ? unc.size() : 4;
    size_t rootEnd = path.find(L'\\', rootStart);
    if (rootStart == unc.size() && rootEnd != std::wstring::npos) rootEnd = path.find(L'\\', rootEnd + 1);
    const size_t last = path.find_last_of(L'\\', path.size() > 1 ? path.size() - 2 : 0);
    if (rootEnd == std::wstring::npos || last == std::wstring::npos || last < rootEnd) return std::nullopt;
    return last == rootEnd ? path.substr(0, last + 1) : path.substr(0, last);
}

// Whether folder is the set's folder or lies below it, by the file IDs of
// it and of each folder above it, so that no spelling of the path can hide it.
bool liesWithinSetFolder(const fs::path& folder, const LogTarget& target)
{
    std::optional<std::wstring> here = finalPathOf(folder);
    if (!here) return true; // cannot tell: keep out
    for (; here; here = parentOf(*here)) {
        const std::optional<FileId> id = fileIdOf(*here);
        if (!id || *id == setFolderOf(target)) return true;
    }
    return false;
}

void refuseInsideSetFolder(const LogTarget& target, const fs::path& named, const fs::path& folder)
{
    if (liesWithinSetFolder(folder, target))
        refuse(target, named, "names a place inside the set's folder; the report is never written there");
}

// The folder that holds the file a path names.
fs::path folderHolding(const fs::path& path)
{
    const std::wstring extended = extendedPath(path);
    return fs::path(parentOf(extended).value_or(extended));
}

// "NUL", "CON", "\\.\pipe\x": names of devices, which GetFullPathNameW
// spells "\\.\...".
bool isDeviceName(const fs::path& path) { return extendedPath(path).rfind(L"\\\\.\\", 0) == 0; }

[[noreturn]] void failToWrite(const LogTarget& target, const std::string& why)
{
    throw HostError("cannot write the report (" + target.source + "): " + why, target.path);
}

void writeStandardStream(const LogTarget& target, const std::string& report)
{
    std::cout.flush();
    std::FILE* stream = target.standardStream == 2 ? stderr : stdout;
    std::fwrite(report.data(), 1, report.size(), stream);
    std::fflush(stream);
}

void writeHandle(const LogTarget& target, HANDLE handle, const std::string& report)
{
    for (size_t written = 0; written < report.size();) {
        DWORD done = 0;
        const DWORD asked = static_cast<DWORD>(std::min<size_t>(report.size() - written, 1u << 20));
        if (!WriteFile(handle, report.data() + written, asked, &done, nullptr))
            failToWrite(target, lastWindowsErrorText());
        written += done;
    }
}

void writeStream(const LogTarget& target, const std::string& report)
{
    std::cout.flush();
    HANDLE stream = CreateFileW(extendedPath(target.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (stream == INVALID_HANDLE_VALUE) failToWrite(target, lastWindowsErrorText());
    try {
        writeHandle(target, stream, report);
    } catch (...) {
        CloseHandle(stream);
        throw;
    }
    CloseHandle(stream);
}

// Into a new file beside the target, flushed, then one MoveFileExW over it:
// no existing file is ever written into.
void writeRegularFile(const LogTarget& target, const std::string& report)
{
    refuseInsideSetFolder(target, target.path, folderHolding(target.path));
    fs::path temporary;
    // What killed runs left beside it goes first, their own live files never.
    removeLeftoversOfGoneOwners(folderHolding(target.path), TEMPORARY_PREFIX);
    if (const auto failure =
            createUniqueFile(folderHolding(target.path), TEMPORARY_PREFIX + ownerMark() + "-", temporary))
        failToWrite(target, failure->text);
    try {
        HANDLE file = CreateFileW(extendedPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) failToWrite(target, lastWindowsErrorText());
        try {
            writeHandle(target, file, report);
            if (!FlushFileBuffers(file)) failToWrite(target, lastWindowsErrorText());
        } catch (...) {
            CloseHandle(file);
            throw;
        }
        CloseHandle(file);
        const Outcome replaced = replaceName(temporary, target.path);
        if (!replaced.ok()) failToWrite(target, replaced.text());
    } catch (...) {
        removeFileQuietly(temporary);
        forgetOnStop(temporary);
        throw;
    }
    forgetOnStop(temporary);
}

} // namespace

// 1 or 2 when named is the very file standard output or error is sent to
// (`--log history.txt >> history.txt`), else 0. A console is no file: its
// names are device names, written as streams anyway.
int standardStreamNamed(const fs::path& named)
{
    const std::optional<FileId> id = fileIdOf(named);
    if (!id) return 0;
    for (const int stream : {1, 2}) {
        HANDLE handle = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
        BY_HANDLE_FILE_INFORMATION info{};
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(handle, &info))
            continue;
        if (FileId{info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow} == *id)
            return stream;
    }
    return 0;
}

LogTarget logTargetFor(const fs::path& named, const std::string& source, const fs::path& setFolderPath,
                       const std::vector<fs::path>& setFiles)
{
    LogTarget target;
    target.source = source;
    if (named == "-") return target;
    const std::optional<FileId> setFolder = fileIdOf(setFolderPath);
    if (!setFolder) throw HostError("cannot read the folder: " + lastWindowsErrorText(), setFolderPath);
    target.setFolderDevice = setFolder->volume;
    target.setFolderInode = setFolder->file;
    if (isDeviceName(named)) {
        target.kind = LogTarget::Kind::STREAM;
        target.path = named;
        return target;
    }
    const DWORD attributes = GetFileAttributesW(extendedPath(named).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        refuse(target, named, "names a folder, not a file");
    target.kind = LogTarget::Kind::REGULAR_FILE;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        const std::optional<FileId> id = fileIdOf(named);
        for (const fs::path& file : setFiles)
            if (id && fileIdOf(file) == id)
                refuse(target, named,
                       "names a file of the set (" + file.filename().u8string() +
                           "); the report is never written there");
        const std::optional<std::wstring> resolved = finalPathOf(named);
        if (!resolved)
            throw HostError("cannot find the report file (" + source + "): " + lastWindowsErrorText(), named);
        target.path = *resolved;
        // Replacing it would take no write into it, but its owner said it
        // is not to change.
        if (attributes & FILE_ATTRIBUTE_READONLY)
            throw HostError("cannot write the report file (" + source + "): it is read-only", named);
    } else {
        const fs::path name = withoutExtendedPrefix(named).filename();
        if (name.empty() || name == "." || name == "..") refuse(target, named, "names a folder, not a file");
        const std::optional<std::wstring> resolved = finalPathOf(folderHolding(named));
        if (!resolved)
            throw HostError("there is no folder to write the report in (" + source + "): " + lastWindowsErrorText(),
                            named);
        target.path = fs::path(*resolved) / name;
    }
    refuseInsideSetFolder(target, named, folderHolding(target.path));
    // Written to the handle as a stream: a file beside it moved over it
    // would take the place of what it already holds.
    if (const int stream = attributes != INVALID_FILE_ATTRIBUTES ? standardStreamNamed(named) : 0) {
        target.kind = LogTarget::Kind::STANDARD_STREAM;
        target.standardStream = stream;
        target.path = named;
    }
    return target;
}

namespace {

// CON is the console the program runs on; it is standard output when that
// goes to the console, not to a file or a pipe.
bool namesTheConsoleOfStandardOutput(const fs::path& named)
{
    DWORD mode = 0;
    return _wcsicmp(extendedPath(named).c_str(), L"\\\\.\\CON") == 0 &&
        GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

} // namespace

bool namesStandardOutput(const fs::path& named)
{
    return named == "-" || standardStreamNamed(named) == 1 || namesTheConsoleOfStandardOutput(named);
}

LogWriters platformLogWriters() { return {writeStandardStream, writeStream, writeRegularFile}; }

} // namespace ploverdane_cli
