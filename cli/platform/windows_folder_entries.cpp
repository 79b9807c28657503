#include "platform/folder_entries.h"

#include <system_error>

#include "base/host_error.h"

namespace ploverdane_cli {
namespace {

std::string kindOf(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    const std::filesystem::file_status status = entry.status(error);
    const bool link = entry.is_symlink(error);
    if (status.type() == std::filesystem::file_type::not_found)
        return link ? "a symbolic link that leads nowhere" : "gone";
    if (status.type() == std::filesystem::file_type::directory) return link ? "a symbolic link to a folder" : "a folder";
    return link ? "a symbolic link to a special file" : "a special file";
}

} // namespace

std::vector<FolderEntry> listFolder(const std::filesystem::path& folder)
{
    std::vector<FolderEntry> entries;
    std::error_code error;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        const bool regular = entry.is_regular_file(ignored);
        entries.push_back({entry.path().filename().u8string(), regular, regular ? std::string() : kindOf(entry)});
    }
    if (error) throw HostError("cannot read the folder: " + error.message(), folder);
    return entries;
}

} // namespace ploverdane_cli
