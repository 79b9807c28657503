#include "commit/recovery_names.h"

#include <algorithm>

#include "platform/folder_entries.h"

namespace ploverdane_cli {
namespace {

const std::string RECOVERY_PREFIX = ".ploverdane-old.";

} // namespace

std::string recoveryNameOf(const std::string& file) { return RECOVERY_PREFIX + file; }


std::vector<RecoveryName> recoveryNamesIn(const std::filesystem::path& folder)
{
    std::vector<RecoveryName> names;
    for (const FolderEntry& entry : listFolder(folder))
        if (entry.name.compare(0, RECOVERY_PREFIX.size(), RECOVERY_PREFIX) == 0)
            names.push_back({entry.name, entry.name.substr(RECOVERY_PREFIX.size())});
    std::sort(names.begin(), names.end(), [](const RecoveryName& a, const RecoveryName& b) { return a.kept < b.kept; });
    return names;
}

} // namespace ploverdane_cli
