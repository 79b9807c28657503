/*
 * Finds what looks like a backup of the set, in a list of names from the set's folder or in the
 * disc's folder around it. Both searches share one test of the name, made in lower case; the
 * second also looks inside folders for info files. Names are returned as they are spelled on disk.
 */
#include "folder/old_backups.h"

#include <algorithm>
#include <cctype>

#include "base/host_error.h"
#include "platform/folder_entries.h"

namespace ploverdane_cli {
namespace fs = std::filesystem;

namespace {

std::string lowerCase(std::string text)
{
    // The character is taken as unsigned because tolower is undefined for the negative values that
    // bytes of non-ASCII names can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The text must be longer than the ending: a file named just ".bak" does not count.
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isOldBackupName(const std::string& name)
{
    const std::string lower = lowerCase(name);
    return endsWith(lower, ".bak") || lower.find(".ploverdane-backup-") != std::string::npos;
}

// A folder holding files of a set: someone's copy of the old files.
bool holdsInfoFiles(const fs::path& folder)
{
    try {
        for (const FolderEntry& entry : listFolder(folder)) {
            const std::string lower = lowerCase(entry.name);
            if (entry.regularFile && (endsWith(lower, ".ifo") || endsWith(lower, ".bup"))) return true;
        }
    } catch (const HostError&) {
    }
    return false;
}

} // namespace

std::vector<std::string> oldBackupsIn(const std::vector<std::string>& folderNames)
{
    std::vector<std::string> names;
    for (const std::string& name : folderNames)
        if (isOldBackupName(name)) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> oldBackupsInDiscFolder(const fs::path& videoTs)
{
    fs::path set = videoTs.lexically_normal();
    // A path with a trailing slash, "disc/VIDEO_TS/", has an empty last part; its parent is
    // "disc/VIDEO_TS", the set's folder itself.
    if (set.filename().empty()) set = set.parent_path();
    // A set folder of another name may sit among other discs' folders.
    if (lowerCase(set.filename().u8string()) != "video_ts") return {};
    const fs::path disc = set.has_parent_path() ? set.parent_path() : fs::path(".");
    std::vector<std::string> names;
    try {
        for (const FolderEntry& entry : listFolder(disc)) {
            const std::string lower = lowerCase(entry.name);
            if (lower == "video_ts" || lower == "audio_ts") continue;
            // The name is tested first, so a folder is listed only when its name does not decide.
            // Links to folders are not followed.
            if (isOldBackupName(entry.name) ||
                (entry.folder && !entry.link && holdsInfoFiles(disc / fs::u8path(entry.name))))
                names.push_back(entry.name);
        }
    } catch (const HostError&) {
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace ploverdane_cli
