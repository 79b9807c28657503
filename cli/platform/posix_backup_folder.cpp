#include <cerrno>
#include <cstdio>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/backup_folder.h"
#include "platform/posix_descriptor.h"

namespace ploverdane_cli {
namespace fs = std::filesystem;

struct BackupFolder::Handle {
    Descriptor folder;
    std::vector<std::string> kept;
};

namespace {

const char* const COPY_SUFFIX = ".ploverdane-copy";

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error)
{
    throw HostError(what + ": " + systemErrorText(error), path);
}

fs::path parentOf(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

void syncDescriptor(int fd, const fs::path& path)
{
    if (::fsync(fd) != 0) fail("cannot sync the backup to disk", path, errno);
}

void syncFolder(const fs::path& folder, const std::string& what)
{
    const Descriptor open(folder, O_RDONLY | O_DIRECTORY);
    if (!open || ::fsync(open.get()) != 0) fail(what, folder, errno);
}

// A new file in the folder, for the owner alone until it has its mode.
Descriptor createIn(const Descriptor& folder, const std::string& name)
{
    const int fd = ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return Descriptor(fd);
}

void copyBytes(const Descriptor& from, const Descriptor& to, const fs::path& source)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail("cannot read the file to back up", source, errno);
        if (got == 0) return;
        for (ssize_t written = 0; written < got;) {
            const ssize_t done = ::write(to.get(), buffer.data() + written, static_cast<size_t>(got - written));
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) fail("cannot write the backup", source, errno);
            written += done;
        }
    }
}

// A copy where no link can be made (another file system, FAT): the bytes
// and the mode under a name of its own, synced and closed, then renamed,
// so that name never holds a part of the file.
void copyInto(const Descriptor& folder, const fs::path& source, const std::string& name)
{
    const Descriptor from(source, O_RDONLY | O_NOFOLLOW);
    struct stat info {};
    if (!from || ::fstat(from.get(), &info) != 0) fail("cannot read the file to back up", source, errno);
    const std::string staging = name + COPY_SUFFIX;
    {
        const Descriptor to = createIn(folder, staging);
        if (!to) fail("cannot make the backup", source, errno);
        copyBytes(from, to, source);
        if (::fchmod(to.get(), info.st_mode & 07777) != 0) fail("cannot give the backup its mode", source, errno);
        syncDescriptor(to.get(), source);
    }
    if (::renameat(folder.get(), staging.c_str(), folder.get(), name.c_str()) != 0)
        fail("cannot name the backup", source, errno);
}

// Renames from to to, failing when to exists: rename(2) would replace an
// empty folder.
int renameNoReplace(const fs::path& from, const fs::path& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    // The folder's lock keeps other runs of the program away meanwhile.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

// Removes every entry of an open folder that is not a folder, never
// following a link. False, with errno, at the first that cannot go.
bool removeFilesIn(const Descriptor& folder)
{
    const int listing = ::dup(folder.get());
    if (listing < 0) return false;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : names)
        if (::unlinkat(folder.get(), name.c_str(), 0) != 0) return false;
    return true;
}

} // namespace

BackupFolder::BackupFolder(const fs::path& place) : place_(place), partial_(partialBackupNameOf(place))
{
    if (::mkdir(partial_.c_str(), 0777) != 0) fail("cannot make the backup folder", partial_, errno);
    // The name just made, and nothing a link put in its place since.
    Descriptor folder(partial_, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!folder) {
        const int error = errno;
        ::rmdir(partial_.c_str());
        fail("cannot open the backup folder", partial_, error);
    }
    handle_ = std::make_unique<Handle>(Handle{std::move(folder), {}});
}

BackupFolder::~BackupFolder() = default;

void BackupFolder::keep(const fs::path& source, const std::string& name)
{
    // linkat does not follow source when it is a link.
    if (::linkat(AT_FDCWD, source.c_str(), handle_->folder.get(), name.c_str(), 0) != 0) {
        const int error = errno;
        if (error != EXDEV && error != EPERM && error != EMLINK && error != ENOTSUP && error != EOPNOTSUPP)
            fail("cannot keep a backup of the file", source, error);
        handle_->kept.push_back(name + COPY_SUFFIX);
        copyInto(handle_->folder, source, name);
    }
    handle_->kept.push_back(name);
}

void BackupFolder::complete()
{
    // A link's content is its file's: synced here in case it never was.
    for (const std::string& name : handle_->kept) {
        const Descriptor file(handle_->folder, name.c_str(), O_RDONLY | O_NOFOLLOW);
        if (!file && errno == ENOENT) continue; // a copy's staging name, renamed
        if (!file) fail("cannot sync the backup to disk", partial_ / name, errno);
        syncDescriptor(file.get(), partial_ / name);
    }
    syncDescriptor(handle_->folder.get(), partial_);
    if (renameNoReplace(partial_, place_) != 0) fail("cannot give the backup folder its name", place_, errno);
    complete_ = true;
    syncFolder(parentOf(place_), "cannot sync the folder that holds the backup");
}

void BackupFolder::discard()
{
    const Descriptor parent(parentOf(partial_), O_RDONLY | O_DIRECTORY);
    if (complete_) {
        if (renameNoReplace(place_, partial_) != 0) return; // stays, whole, under its name
        // Its name durably gone before any file in it is.
        if (parent) ::fsync(parent.get());
        complete_ = false;
    }
    for (const std::string& name : handle_->kept) ::unlinkat(handle_->folder.get(), name.c_str(), 0);
    handle_->kept.clear();
    if (::rmdir(partial_.c_str()) == 0 && parent) ::fsync(parent.get());
}

void removePartialBackup(const fs::path& place)
{
    const fs::path partial = partialBackupNameOf(place);
    const Descriptor folder(partial, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!folder && errno == ENOENT) return;
    if (!folder || !removeFilesIn(folder) || ::rmdir(partial.c_str()) != 0)
        fail("cannot remove the backup folder an interrupted fix did not finish", partial, errno);
    syncFolder(parentOf(partial), "cannot sync the folder that holds the backup");
}

bool backupNameTaken(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

std::string backupParentProblem(const fs::path& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return systemErrorText(errno);
    if (!S_ISDIR(info.st_mode)) return systemErrorText(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return systemErrorText(errno);
    return {};
}

bool isFileSystemRoot(const fs::path& folder)
{
    struct stat self {
    }, parent{};
    if (::stat(folder.c_str(), &self) != 0) return false;
    const fs::path above = folder / "..";
    if (::stat(above.c_str(), &parent) != 0) return true;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

} // namespace ploverdane_cli
