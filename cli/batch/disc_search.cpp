/*
 * Gathers the discs of a batch in two steps. Each path is first taken as given or walked into a
 * sorted list of its own, and the lists are joined in the order of the paths; then every entry is
 * reduced to an identity, and only the first with that identity is kept. A folder that cannot be
 * listed stays in the list with its error, so one unreadable folder does not end the search.
 */
#include "batch/disc_search.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "base/host_error.h"
#include "folder/video_ts_folder.h"
#include "image/disc_image.h"
#include "platform/folder_entries.h"

namespace ploverdane_cli {
namespace fs = std::filesystem;
namespace {

std::string upperCase(std::string text)
{
    // toupper is undefined for negative values, which a plain char holds for bytes above 127 where
    // it is signed.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The size is compared first, as the subtraction would wrap for a text shorter than the end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A commit's recovery names and record, a fix's working copies and
// backups, old and new: files of the program, never a disc of the user.
bool isOwnName(const std::string& name)
{
    return name.rfind(".ploverdane-", 0) == 0 || name.find(".ploverdane-backup") != std::string::npos;
}

bool isImageName(const std::string& name)
{
    const std::string upper = upperCase(name);
    return endsWith(upper, ".ISO") || endsWith(upper, ".IMG");
}

// The folder is a set itself: named VIDEO_TS, or holding the Video Manager.
bool isSetFolder(const fs::path& folder, const std::vector<FolderEntry>& entries)
{
    if (upperCase(folder.filename().u8string()) == "VIDEO_TS") return true;
    return std::any_of(entries.begin(), entries.end(), [](const FolderEntry& entry) {
        const std::string upper = upperCase(entry.name);
        return entry.regularFile && (upper == "VIDEO_TS.IFO" || upper == "VIDEO_TS.BUP");
    });
}

void walk(const fs::path& folder, std::vector<FoundDisc>& found)
{
    std::vector<FolderEntry> entries;
    try {
        entries = listFolder(folder);
    } catch (const HostError& e) {
        found.push_back({folder, false, false, std::string("cannot read the folder: ") + e.what()});
        return;
    }
    if (isSetFolder(folder, entries)) {
        found.push_back({folder, false, false, {}});
        // The walk stops at a set, so images or folders inside it are not listed as discs of their
        // own.
        return;
    }
    for (const FolderEntry& entry : entries) {
        if (isOwnName(entry.name)) continue;
        const fs::path path = folder / fs::u8path(entry.name);
        // Following links to folders could lead the walk round in a circle.
        if (entry.folder && !entry.link) walk(path, found);
        else if (entry.regularFile && isImageName(entry.name)) found.push_back({path, true, false, {}});
    }
}

// What a disc is, whatever path reached it: DISC and DISC/VIDEO_TS are one.
std::string identityOf(const FoundDisc& disc)
{
    fs::path path = disc.path;
    // An image, or a folder that already failed to list, is identified by its own path.
    if (!disc.image && disc.error.empty()) {
        try {
            path = locateVideoTsFolder(disc.path)->path();
        } catch (const HostError&) {
            // Judged as given: its run names what is wrong.
        }
    }
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    // canonical needs a path that exists; for one that does not, the absolute path with its dots
    // resolved by text alone has to do.
    return (error ? fs::absolute(path, error).lexically_normal() : canonical).u8string();
}

} // namespace

std::vector<FoundDisc> findDiscs(const std::vector<fs::path>& paths, bool recursive)
{
    std::vector<FoundDisc> all;
    for (const fs::path& path : paths) {
        if (!recursive || pathKind(path) != PathKind::FOLDER) {
            all.push_back({path, isDiscImage(path), true, {}});
            continue;
        }
        std::vector<FoundDisc> below;
        walk(path, below);
        // Sorted for each given path alone, so the order of the command line stands between them.
        std::stable_sort(below.begin(), below.end(),
                         [](const FoundDisc& a, const FoundDisc& b) { return a.path < b.path; });
        all.insert(all.end(), below.begin(), below.end());
    }
    std::set<std::string> seen;
    std::vector<FoundDisc> discs;
    for (FoundDisc& disc : all)
        if (seen.insert(identityOf(disc)).second) discs.push_back(std::move(disc));
    return discs;
}

} // namespace ploverdane_cli
