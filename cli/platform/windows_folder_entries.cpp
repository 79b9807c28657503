#include "platform/folder_entries.h"

#include <system_error>

#include "base/host_error.h"

namespace ploverdane_cli {

std::vector<FolderEntry> listFolder(const std::filesystem::path& folder)
{
    std::vector<FolderEntry> entries;
    std::error_code error;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        entries.push_back({entry.path().filename().u8string(), entry.is_regular_file(ignored)});
    }
    if (error) throw HostError("cannot read the folder: " + error.message(), folder);
    return entries;
}

} // namespace ploverdane_cli
