#include "replace_check.h"

#include <windows.h>

#include <string>

#include "host_error.h"
#include "windows_text.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

const std::string NOTHING_CHANGED = "; nothing was changed";

[[noreturn]] void refuse(const std::string& why, const fs::path& name)
{
    throw HostError("cannot be replaced: " + why + NOTHING_CHANGED, name);
}

// A file that another program holds open without FILE_SHARE_DELETE (a
// player, a virus scanner) can be neither renamed nor replaced: opening it
// for deletion, sharing everything, asks exactly that.
bool heldOpenByAnother(const fs::path& name)
{
    HANDLE handle = CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) refuse("it is a folder", name);
        if (heldOpenByAnother(name))
            refuse("another program has it open (" + windowsErrorText(ERROR_SHARING_VIOLATION) +
                       "); close it and run fix again",
                   name);
    }
}

} // namespace ploverdane_cli
