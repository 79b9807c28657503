/*
 * Keeps old file contents in a newly made folder, as hard links where possible and as copies
 * elsewhere. The constructor makes and opens the folder; keep then works through that descriptor,
 * so renaming the folder does not send backups elsewhere. Each finished backup is noted by name,
 * and sync and discard go by that list.
 */
#include "platform/backup_folder.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/posix_descriptor.h"

namespace ploverdane_cli {
namespace fs = std::filesystem;

struct BackupFolder::Handle {
    Descriptor folder;
    std::vector<std::string> kept;
};

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error)
{
    throw HostError(what + ": " + systemErrorText(error), path);
}

fs::path numberedName(const fs::path& path, int number)
{
    // The first try is the plain name: backup, then backup-2, backup-3 and so on.
    if (number == 1) return path;
    fs::path name = path;
    name += "-" + std::to_string(number);
    return name;
}

// A new file in the folder, for the owner alone until it has its mode.
Descriptor createIn(const Descriptor& folder, const std::string& name)
{
    const int fd = ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return Descriptor(fd);
}

// A copy where no link can be made (another file system, FAT): the bytes,
// the mode, written through.
void copyInto(const Descriptor& folder, const fs::path& source, const std::string& name)
{
    const Descriptor from(source, O_RDONLY | O_NOFOLLOW);
    struct stat info {};
    if (!from || ::fstat(from.get(), &info) != 0) fail("cannot read the file to back up", source, errno);
    const Descriptor to = createIn(folder, name);
    if (!to) fail("cannot make the backup", source, errno);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail("cannot read the file to back up", source, errno);
        if (got == 0) break;
        // write may take fewer bytes than asked: of 65536 read, a first write of 40000 leaves
        // 25536, which the next one starts at offset 40000.
        for (ssize_t written = 0; written < got;) {
            const ssize_t done = ::write(to.get(), buffer.data() + written, static_cast<size_t>(got - written));
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) fail("cannot write the backup", source, errno);
            written += done;
        }
    }
    // Set through fchmod because the umask does not apply to it. The mask drops the file type and
    // keeps the set-ID and sticky bits: 0100644 becomes 0644.
    if (::fchmod(to.get(), info.st_mode & 07777) != 0) fail("cannot give the backup its mode", source, errno);
}

void syncDescriptor(int fd, const fs::path& path)
{
    if (::fsync(fd) != 0) fail("cannot sync the backup to disk", path, errno);
}

} // namespace

BackupFolder::BackupFolder(const fs::path& path, bool numbered)
{
    // mkdir itself tests whether the name is free, so two runs cannot both take the same folder.
    // Only a taken name with numbered set leads to another try; any other error, such as a missing
    // parent, ends the loop.
    for (int number = 1;; ++number) {
        const fs::path candidate = numberedName(path, number);
        if (::mkdir(candidate.c_str(), 0777) == 0) {
            path_ = candidate;
            break;
        }
        if (errno != EEXIST || !numbered) fail("cannot make the backup folder", candidate, errno);
    }
    // The name just made, and nothing a link put in its place since.
    Descriptor folder(path_, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!folder) fail("cannot open the backup folder", path_, errno);
    handle_ = std::make_unique<Handle>(Handle{std::move(folder), {}});
}

BackupFolder::~BackupFolder() = default;

// A hard link shares its data with source, so the backup holds the old content only if source is
// later replaced by a new file, not written in place.
void BackupFolder::keep(const fs::path& source, const std::string& name)
{
    // linkat does not follow source when it is a link.
    if (::linkat(AT_FDCWD, source.c_str(), handle_->folder.get(), name.c_str(), 0) != 0) {
        const int error = errno;
        // These errors mean that a link is impossible here: another file system, no link support
        // or permission, or too many links already. Others, such as a name already taken, would
        // not be cured by a copy and fail at once.
        if (error != EXDEV && error != EPERM && error != EMLINK && error != ENOTSUP && error != EOPNOTSUPP)
            fail("cannot keep a backup of the file", source, error);
        copyInto(handle_->folder, source, name);
    }
    handle_->kept.push_back(name);
}

void BackupFolder::sync()
{
    // The files go first, then the folder that names them, then its parent, so that a completed
    // sync covers the whole path to each backup.
    for (const std::string& name : handle_->kept) {
        const Descriptor file(handle_->folder, name.c_str(), O_RDONLY | O_NOFOLLOW);
        if (!file) fail("cannot sync the backup to disk", path_ / name, errno);
        syncDescriptor(file.get(), path_ / name);
    }
    syncDescriptor(handle_->folder.get(), path_);
    // A bare relative name such as "backup" has an empty parent path, which stands for the current
    // folder.
    const Descriptor parent(path_.parent_path().empty() ? fs::path(".") : path_.parent_path(), O_RDONLY | O_DIRECTORY);
    if (!parent) fail("cannot sync the folder that holds the backup", path_.parent_path(), errno);
    syncDescriptor(parent.get(), path_.parent_path());
}

void BackupFolder::discard()
{
    // Failures are ignored. Unlinking removes only the backup's name, so a hard-linked source
    // keeps its data; rmdir then leaves the folder alone if anything else is in it.
    for (const std::string& name : handle_->kept) ::unlinkat(handle_->folder.get(), name.c_str(), 0);
    handle_->kept.clear();
    ::rmdir(path_.c_str());
}

bool isFileSystemRoot(const fs::path& folder)
{
    struct stat self {}, parent {};
    if (::stat(folder.c_str(), &self) != 0) return false;
    const fs::path above = folder / "..";
    if (::stat(above.c_str(), &parent) != 0) return true;
    // A mounted folder has another device than its parent. At "/" the parent is the folder itself,
    // so device and inode are both equal. An ordinary folder shares the device but not the inode,
    // which gives false.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

} // namespace ploverdane_cli
