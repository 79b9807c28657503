#include <windows.h>

#include "platform/held_folder.h"
#include "platform/read_only_file.h"
#include "platform/windows_long_path.h"
#include "platform/windows_text.h"

namespace ploverdane_cli {
namespace {

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

} // namespace

// Others may go on reading, writing, renaming and removing the file: a
// reader must never be the reason a replacement fails.
ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path)
    : handle_(reinterpret_cast<intptr_t>(CreateFileW(extendedPath(path).c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)))
{
    opened_ = handleOf(handle_) != INVALID_HANDLE_VALUE;
    if (!opened_) failure_ = lastWindowsErrorText();
}

// The handle held keeps the path leading to the folder.
ReadOnlyFile::ReadOnlyFile(const HeldFolder& folder, const std::string& name) : ReadOnlyFile(folder.accessPathOf(name))
{
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (opened_) CloseHandle(handleOf(handle_));
}

// Returns the number of bytes read, which may be less than size, zero at the end of the file, or
// nullopt on failure.
std::optional<size_t> ReadOnlyFile::readAt(uint64_t offset, void* buffer, size_t size)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // ReadFile counts in 32 bits: a request for 5 GiB asks for 4294967295 bytes, and the caller
    // goes on from the count returned.
    const DWORD asked = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (ReadFile(handleOf(handle_), buffer, asked, &got, &at)) return size_t{got};
    const DWORD error = GetLastError();
    // A read that starts at or past the end is reported as an error when an OVERLAPPED gives the
    // offset; here it is an ordinary end.
    if (error == ERROR_HANDLE_EOF) return size_t{0};
    failure_ = windowsErrorText(error);
    return std::nullopt;
}

std::optional<uint64_t> ReadOnlyFile::regularFileSize()
{
    BY_HANDLE_FILE_INFORMATION info{};
    // The type test turns away pipes, consoles and a handle that never opened. These give nullopt
    // without touching failure_.
    if (GetFileType(handleOf(handle_)) != FILE_TYPE_DISK || !GetFileInformationByHandle(handleOf(handle_), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
}

// Drives are not read as discs: only image files.
std::optional<uint64_t> ReadOnlyFile::imageSize() { return regularFileSize(); }

} // namespace ploverdane_cli
