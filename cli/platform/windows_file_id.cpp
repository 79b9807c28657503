/*
 * Opens a path just long enough to read its volume serial number and file index, so that different
 * spellings of one file compare equal.
 */
#include "platform/windows_file_id.h"

#include <windows.h>

#include "platform/windows_long_path.h"

namespace ploverdane_cli {

std::optional<FileId> fileIdOf(const std::filesystem::path& path)
{
    // No access right is needed to read the attributes; folders open only
    // with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE handle = CreateFileW(extendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known) return std::nullopt;
    // Widened before the shift, since a 32-bit value cannot be shifted by 32: high 1 and low 5
    // give 0x100000005.
    return FileId{info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

} // namespace ploverdane_cli
