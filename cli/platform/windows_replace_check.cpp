#include <string>

#include <windows.h>

#include "base/host_error.h"
#include "platform/replace_check.h"
#include "platform/windows_long_path.h"
#include "platform/windows_text.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

// MoveFileExW cannot replace a file that is open (a player, a virus
// scanner): opening it for reading and sharing nothing fails exactly when
// someone reads or writes it. A handle opened only to read its attributes
// escapes this question, and still stops the replacement: the commit then
// fails and puts everything back.
bool heldOpenByAnother(const fs::path& name)
{
    HANDLE handle = CreateFileW(extendedPath(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

} // namespace

void checkReplaceable(const fs::path&, const std::vector<fs::path>& names)
{
    for (const fs::path& name : names) {
        const DWORD attributes = GetFileAttributesW(extendedPath(name).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) refuseReplacing("it is a folder", name);
        if (heldOpenByAnother(name))
            refuseReplacing("another program has it open (" + windowsErrorText(ERROR_SHARING_VIOLATION) +
                                "); close it and run fix again",
                            name);
    }
}

bool heldWithoutSharing(const fs::path& file)
{
    HANDLE handle =
        CreateFileW(extendedPath(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

} // namespace ploverdane_cli
