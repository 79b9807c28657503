#include "folder/old_backups.h"

#include <algorithm>
#include <cctype>

#include "platform/folder_entries.h"

namespace ploverdane_cli {

std::vector<std::string> oldBackupsIn(const std::filesystem::path& videoTs)
{
    std::vector<std::string> names;
    for (const FolderEntry& entry : listFolder(videoTs)) {
        const std::string& name = entry.name;
        if (name.size() <= 4) continue;
        std::string end = name.substr(name.size() - 4);
        std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
        if (end == ".bak") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace ploverdane_cli
