/*
 * Maps a file's name to its recovery name and picks such names out of a folder listing by prefix
 * alone.
 */
#include "commit/recovery_names.h"

#include <algorithm>

namespace ploverdane_cli {
namespace {

const std::string RECOVERY_PREFIX = ".ploverdane-old.";

} // namespace

std::string recoveryNameOf(const std::string& file) { return RECOVERY_PREFIX + file; }

std::vector<RecoveryName> recoveryNamesIn(const std::vector<std::string>& folderNames)
{
    std::vector<RecoveryName> names;
    // The bare prefix matches too and gives an empty file, which no parsed record can have an
    // entry for.
    for (const std::string& name : folderNames)
        if (name.compare(0, RECOVERY_PREFIX.size(), RECOVERY_PREFIX) == 0)
            names.push_back({name, name.substr(RECOVERY_PREFIX.size())});
    std::sort(names.begin(), names.end(), [](const RecoveryName& a, const RecoveryName& b) { return a.kept < b.kept; });
    return names;
}

} // namespace ploverdane_cli
