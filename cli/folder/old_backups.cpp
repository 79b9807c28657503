/*
 * Tests a lower-cased copy of each name's last four characters, so the sorted result keeps the
 * folder's own spelling.
 */
#include "folder/old_backups.h"

#include <algorithm>
#include <cctype>

namespace ploverdane_cli {

std::vector<std::string> oldBackupsIn(const std::vector<std::string>& folderNames)
{
    std::vector<std::string> names;
    for (const std::string& name : folderNames) {
        // A bare ".bak" is left out; shorter names would make the start of substr wrap.
        if (name.size() <= 4) continue;
        std::string end = name.substr(name.size() - 4);
        std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
        if (end == ".bak") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace ploverdane_cli
