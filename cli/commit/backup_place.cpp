/*
 * Works out which folder a backup goes into and refuses places that cannot serve. Paths are used
 * in two forms: absolute as given, to build names beside the disc's folder, and with links
 * followed, to decide whether a place lies inside it. A recorded place wins over a named one, and
 * a named one over the stamped default; refusals leave as exceptions. Two further functions look
 * at backups already on disk, one comparing file digests with a commit record, the other finding
 * unfinished folders by the default naming pattern.
 */
#include "commit/backup_place.h"

#include <fstream>
#include <iterator>
#include <string>

#include "base/command_refusal.h"
#include "base/host_error.h"
#include "platform/backup_folder.h"
#include "platform/folder_entries.h"
#include "platform/separators.h"

namespace ploverdane_cli {
namespace fs = std::filesystem;

namespace {

const char* const NOTHING_CHANGED = "; nothing was changed";
const char* const NEW_DIR =
    "; --backup=DIR must name a folder that does not exist yet, in a folder that can be written";

fs::path absoluteOf(const fs::path& path)
{
    // A "\\?\" path keeps its prefix and its own drive on Windows.
    fs::path absolute = absolutePath(path);
    // A trailing separator leaves an empty last component: "/media/DISC/VIDEO_TS/" becomes
    // "/media/DISC/VIDEO_TS". Without this, parent_path() would yield VIDEO_TS itself instead of
    // the disc's folder. A bare root has no relative part and stays as it is.
    if (absolute.filename().empty() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}

fs::path discFolderOf(const fs::path& videoTs) { return absoluteOf(videoTs).parent_path(); }

// The path with every link of its folders that exist followed.
fs::path resolved(const fs::path& path)
{
    std::error_code error;
    // weakly_canonical accepts a path whose tail does not exist, as is normal for a new backup
    // folder. On an error the comparison falls back to the absolute path, links not followed.
    const fs::path real = fs::weakly_canonical(path, error);
    return error ? absoluteOf(path) : real;
}

// Compares whole components, not characters, so "/media/DISC2" is not within "/media/DISC". Equal
// paths count as within.
bool isWithin(const fs::path& path, const fs::path& folder)
{
    auto inside = path.begin();
    for (auto part = folder.begin(); part != folder.end(); ++part, ++inside)
        if (part->empty()) continue;
        else if (inside == path.end() || *inside != *part) return false;
    return true;
}

std::string utcStamp(std::time_t now)
{
    char stamp[32];
    const std::tm* utc = std::gmtime(&now);
    // gmtime gives null for a time it cannot represent; the fallback has the same
    // sixteen-character shape as a real stamp.
    if (utc == nullptr || std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", utc) == 0) return "00000000T000000Z";
    return stamp;
}

fs::path numberedName(const fs::path& path, int number)
{
    if (number == 1) return path;
    fs::path name = path;
    name += "-" + std::to_string(number);
    return name;
}

// The temporary name counts too, so a new backup never shares it with an unfinished one.
bool taken(const fs::path& place) { return backupNameTaken(place) || backupNameTaken(partialBackupNameOf(place)); }

// Always throws; callers rely on that and carry on as if the condition had been ruled out.
void refuse(const std::string& what, const fs::path& path) { throw HostError(what + NOTHING_CHANGED, path); }

// A place that is new, in a folder that exists: the first failure of
// making the folder there, found before anything changes.
void refuseUnlessNew(const fs::path& place, const std::string& wayOut)
{
    if (taken(place)) refuse("cannot make the backup folder: File exists" + wayOut, place);
    if (const std::string why = backupParentProblem(place.parent_path()); !why.empty())
        refuse("cannot make the backup folder: " + why + wayOut, place);
}

fs::path chosenDir(const fs::path& videoTs, const fs::path& dir)
{
    refuseBackupOnTheDisc(videoTs, dir);
    const fs::path place = absoluteOf(dir);
    if (place.u8string().find('\n') != std::string::npos)
        refuse("--backup=DIR must name a folder without a line break in its name", place);
    return place;
}

} // namespace

void refuseBackupOnTheDisc(const fs::path& videoTs, const fs::path& dir)
{
    if (isInDiscFolder(videoTs, dir))
        refuse("the backup would be in the disc's folder, and so on the disc: --backup=DIR must name a folder "
               "outside " +
                   discFolderOf(videoTs).u8string(),
               absoluteOf(dir));
}

bool isInDiscFolder(const fs::path& videoTs, const fs::path& path)
{
    return isWithin(resolved(path), resolved(discFolderOf(videoTs)));
}

fs::path defaultBackupPlace(const fs::path& videoTs, std::time_t now)
{
    const fs::path disc = discFolderOf(videoTs);
    if (disc.empty() || disc == disc.root_path() || disc.filename().empty() || isFileSystemRoot(disc))
        throw CommandRefusal(CommandErrorCode::HOST_FAILURE,
                             "the disc's folder is the root of a file system, so there is no folder beside it for "
                             "the backup; name one with --backup=DIR" +
                                 std::string(NOTHING_CHANGED),
                             disc);
    // For "/media/DISC/VIDEO_TS" this gives "/media/DISC.ploverdane-backup-" plus the stamp.
    // partialBackupsBeside searches for the same literal, so the two must change together.
    return disc.parent_path() / fs::u8path(disc.filename().u8string() + ".ploverdane-backup-" + utcStamp(now));
}

std::optional<std::string> firstNotKeptIn(const fs::path& place, const std::vector<RecoveryName>& kept,
                                          const CommitRecord& record)
{
    for (const RecoveryName& name : kept) {
        const RecordedFile* entry = record.find(name.file);
        std::ifstream file(place / fs::u8path(name.file), std::ios::binary);
        const std::vector<uint8_t> content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // A file without a record entry counts as not kept. The is_open test matters because an
        // unopened stream reads as empty, which would otherwise match the digest of an old file
        // that was empty.
        if (entry == nullptr || !file.is_open() || digestOf(content) != entry->old) return name.file;
    }
    return std::nullopt;
}

std::vector<fs::path> partialBackupsBeside(const fs::path& videoTs)
{
    const fs::path disc = discFolderOf(videoTs);
    if (disc.filename().empty()) return {};
    const std::string prefix = disc.filename().u8string() + ".ploverdane-backup-";
    const std::string suffix = partialBackupNameOf("").u8string();
    std::vector<fs::path> places;
    try {
        for (const FolderEntry& entry : listFolder(disc.parent_path())) {
            const std::string& name = entry.name;
            // The strict size test keeps prefix and suffix from overlapping and demands at least
            // one character between them.
            if (name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                places.push_back(disc.parent_path() / fs::u8path(name.substr(0, name.size() - suffix.size())));
        }
    } catch (const HostError&) {
    }
    // A parent folder that cannot be listed yields an empty list, not an error.
    return places;
}

fs::path chooseBackupPlace(const fs::path& videoTs, const std::optional<fs::path>& dir,
                           const std::optional<fs::path>& recorded)
{
    // A recorded place may exist already, so it skips the check for being new. A named folder must
    // equal it as an absolute path; another spelling through a link is refused.
    if (recorded) {
        if (dir && chosenDir(videoTs, *dir) != *recorded)
            refuse("an interrupted fix keeps its backup in " + recorded->u8string() +
                       ": run the same fix again, with --backup=" + recorded->u8string(),
                   absoluteOf(*dir));
        return *recorded;
    }
    if (dir) {
        const fs::path place = chosenDir(videoTs, *dir);
        refuseUnlessNew(place, NEW_DIR);
        return place;
    }
    const fs::path first = defaultBackupPlace(videoTs, std::time(nullptr));
    // Number 1 is the plain name, so the first clash leads to "-2", the next to "-3".
    int number = 1;
    while (taken(numberedName(first, number))) ++number;
    const fs::path place = numberedName(first, number);
    refuseUnlessNew(place, "; name another with --backup=DIR");
    return place;
}

} // namespace ploverdane_cli
