// The Windows form of the rules in log_target.h. Windows has no FIFOs to
// tell from files by their type: a device name (NUL, CON) counts as a
// stream; everything else that is not a folder is a regular file.
#include "platform/log_target.h"

#include <windows.h>

#include <cstdio>
#include <iostream>
#include <system_error>

#include "platform/commit_files.h"
#include "base/host_error.h"
#include "platform/run_files.h"
#include "platform/stop_signals.h"
#include "platform/windows_file_id.h"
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

// Whether folder is the set's folder or lies below it, by the file IDs of
// it and of each folder above it, so that no spelling of the path can hide it.
bool liesWithinSetFolder(const fs::path& folder, const LogTarget& target)
{
    std::error_code error;
    fs::path here = fs::canonical(folder, error);
    if (error) return true; // cannot tell: keep out
    for (;;) {
        const std::optional<FileId> id = fileIdOf(here);
        if (!id || *id == setFolderOf(target)) return true;
        if (here == here.parent_path() || !here.has_relative_path()) return false;
        here = here.parent_path();
    }
}

void refuseInsideSetFolder(const LogTarget& target, const fs::path& named, const fs::path& folder)
{
    if (liesWithinSetFolder(folder, target))
        refuse(target, named, "names a place inside the set's folder; the report is never written there");
}

fs::path folderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

bool isDeviceName(const fs::path& path)
{
    // "NUL", "CON", "\\.\pipe\x": what GetFileAttributesW cannot describe
    // as a file or a folder, but CreateFileW opens.
    const std::wstring& text = path.native();
    if (text.rfind(L"\\\\.\\", 0) == 0) return true;
    wchar_t full[MAX_PATH];
    const DWORD size = GetFullPathNameW(text.c_str(), MAX_PATH, full, nullptr);
    return size > 0 && size < MAX_PATH && std::wstring(full, size).rfind(L"\\\\.\\", 0) == 0;
}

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
        if (!WriteFile(handle, report.data() + written, asked, &done, nullptr)) failToWrite(target, lastWindowsErrorText());
        written += done;
    }
}

void writeStream(const LogTarget& target, const std::string& report)
{
    std::cout.flush();
    HANDLE stream = CreateFileW(target.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    refuseInsideSetFolder(target, target.path, target.path.parent_path());
    fs::path temporary;
    if (const auto failure = createUniqueFile(target.path.parent_path(), TEMPORARY_PREFIX, temporary))
        failToWrite(target, failure->text);
    try {
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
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
        if (const Failure failure = replaceName(temporary, target.path)) failToWrite(target, *failure);
    } catch (...) {
        removeFileQuietly(temporary);
        forgetOnStop(temporary);
        throw;
    }
    forgetOnStop(temporary);
}

} // namespace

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
    std::error_code error;
    const fs::file_status status = fs::status(named, error);
    if (fs::is_directory(status)) refuse(target, named, "names a folder, not a file");
    target.kind = LogTarget::Kind::REGULAR_FILE;
    if (fs::exists(status)) {
        const std::optional<FileId> id = fileIdOf(named);
        for (const fs::path& file : setFiles)
            if (id && fileIdOf(file) == id)
                refuse(target, named, "names a file of the set (" + file.filename().u8string() +
                                          "); the report is never written there");
        target.path = fs::canonical(named, error);
        if (error) throw HostError("cannot find the report file (" + source + "): " + error.message(), named);
    } else {
        const fs::path name = named.filename();
        if (name.empty() || name == "." || name == "..") refuse(target, named, "names a folder, not a file");
        const fs::path resolved = fs::canonical(folderOf(named), error);
        if (error)
            throw HostError("there is no folder to write the report in (" + source + "): " + error.message(), named);
        target.path = resolved / name;
    }
    refuseInsideSetFolder(target, named, target.path.parent_path());
    return target;
}

bool namesStandardOutput(const fs::path& named) { return named == "-"; }

void writeLogCopy(const LogTarget& target, const std::string& report)
{
    switch (target.kind) {
    case LogTarget::Kind::STANDARD_STREAM: writeStandardStream(target, report); return;
    case LogTarget::Kind::STREAM: writeStream(target, report); return;
    case LogTarget::Kind::REGULAR_FILE: writeRegularFile(target, report); return;
    }
}

} // namespace ploverdane_cli
