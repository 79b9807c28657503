#include "commit/recovery_names.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/folder_entries.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

const std::string RECOVERY_PREFIX = ".ploverdane-old.";

bool isInfoFileName(std::string name)
{
    if (name.size() < 4) return false;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string extension = name.substr(name.size() - 4);
    return extension == ".IFO" || extension == ".BUP";
}

} // namespace

fs::path recoveryNameOf(const fs::path& file)
{
    return file.parent_path() / fs::u8path(RECOVERY_PREFIX + file.filename().u8string());
}

fs::path backupNameOf(const fs::path& file)
{
    fs::path backup = file;
    backup += ".bak";
    return backup;
}

std::vector<RecoveryName> recoveryNamesIn(const fs::path& folder)
{
    std::vector<RecoveryName> names;
    for (const FolderEntry& entry : listFolder(folder)) {
        const std::string& name = entry.name;
        if (name.compare(0, RECOVERY_PREFIX.size(), RECOVERY_PREFIX) != 0) continue;
        const std::string file = name.substr(RECOVERY_PREFIX.size());
        if (!isInfoFileName(file) || !entry.regularFile) continue;
        names.push_back({folder / fs::u8path(name), folder / fs::u8path(file)});
    }
    std::sort(names.begin(), names.end(), [](const RecoveryName& a, const RecoveryName& b) { return a.kept < b.kept; });
    return names;
}

} // namespace ploverdane_cli
