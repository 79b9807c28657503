#include "commit/backup_place.h"

#include "base/command_refusal.h"
#include "platform/separators.h"

namespace ploverdane_cli {
namespace fs = std::filesystem;

namespace {

const char* const NOTHING_CHANGED = "; nothing was changed";

fs::path discFolderOf(const fs::path& videoTs)
{
    fs::path absolute = absolutePath(videoTs);
    if (absolute.filename().empty()) absolute = absolute.parent_path();
    return absolute.parent_path();
}

std::string utcStamp(std::time_t now)
{
    char stamp[32];
    const std::tm* utc = std::gmtime(&now);
    if (utc == nullptr || std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", utc) == 0) return "00000000T000000Z";
    return stamp;
}

} // namespace

fs::path defaultBackupPlace(const fs::path& videoTs, std::time_t now)
{
    const fs::path disc = discFolderOf(videoTs);
    if (disc.empty() || disc == disc.root_path() || disc.filename().empty() || isFileSystemRoot(disc))
        throw CommandRefusal(CommandErrorCode::HOST_FAILURE,
                             "the disc's folder is the root of a file system, so there is no folder beside it for "
                             "the backup; name one with --backup=DIR" +
                                 std::string(NOTHING_CHANGED),
                             disc);
    return disc.parent_path() / fs::u8path(disc.filename().u8string() + ".ploverdane-backup-" + utcStamp(now));
}

std::unique_ptr<BackupFolder> makeBackupFolder(const fs::path& videoTs, const std::optional<fs::path>& dir)
{
    const fs::path place = dir ? *dir : defaultBackupPlace(videoTs, std::time(nullptr));
    try {
        // A folder that exists is never used: it may hold an earlier backup.
        return std::make_unique<BackupFolder>(place, !dir);
    } catch (const HostError& e) {
        const std::string wayOut = dir ? "; --backup=DIR must name a folder that does not exist yet, in a folder "
                                         "that can be written"
                                       : "; name another with --backup=DIR";
        throw HostError(e.what() + wayOut + NOTHING_CHANGED, e.file());
    }
}

} // namespace ploverdane_cli
