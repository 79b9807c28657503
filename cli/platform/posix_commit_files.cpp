#include "platform/commit_files.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/posix_descriptor.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

Failure lastFailure() { return systemErrorText(errno); }

Failure syncPath(const fs::path& path, int flags)
{
    Descriptor fd(path, O_RDONLY | flags);
    if (!fd || ::fsync(fd.get()) != 0) return lastFailure();
    return std::nullopt;
}

// link(2) refuses for reasons that a copy gets round: no links on the file
// system (FAT), another user's file under protected_hardlinks, too many links.
bool linkUnavailable(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS || error == EXDEV;
}

} // namespace

Failure syncFile(const fs::path& file) { return syncPath(file, 0); }

Failure syncFolder(const fs::path& folder) { return syncPath(folder, O_DIRECTORY); }

// The copy was created private (0600); the file it replaces keeps its
// owner where we may set it, and its mode. Owner first: a change of owner
// clears the set-user-ID and set-group-ID bits.
Failure takeOverPermissions(const fs::path& copy, const fs::path& original)
{
    struct stat info {};
    if (::stat(original.c_str(), &info) != 0) return "cannot read the file's mode: " + *lastFailure();
    struct stat copyInfo {};
    if (::stat(copy.c_str(), &copyInfo) != 0) return "cannot read the patched copy's owner: " + *lastFailure();
    if ((copyInfo.st_uid != info.st_uid || copyInfo.st_gid != info.st_gid) &&
        ::chown(copy.c_str(), info.st_uid, info.st_gid) != 0) {
        // Only root may give a file away; otherwise the new file is ours.
    }
    if (::chmod(copy.c_str(), info.st_mode & 07777) != 0) return "cannot set the patched copy's mode: " + *lastFailure();
    return std::nullopt;
}

bool isSameFile(const fs::path& a, const fs::path& b)
{
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool nameExists(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

LinkResult linkName(const fs::path& file, const fs::path& name, std::string& failure)
{
    if (::link(file.c_str(), name.c_str()) == 0) return LinkResult::LINKED;
    const int error = errno;
    failure = systemErrorText(error);
    return linkUnavailable(error) ? LinkResult::NO_LINKS : LinkResult::FAILED;
}

Failure replaceName(const fs::path& from, const fs::path& to, const fs::path&)
{
    if (::rename(from.c_str(), to.c_str()) != 0) return lastFailure();
    return std::nullopt;
}

Failure replaceBackup(const fs::path& kept, const fs::path& backup) { return replaceName(kept, backup); }

Failure copyContent(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, error)) return error.message();
    return std::nullopt;
}

Failure removeName(const fs::path& path)
{
    if (::unlink(path.c_str()) != 0) return lastFailure();
    return std::nullopt;
}

} // namespace ploverdane_cli
