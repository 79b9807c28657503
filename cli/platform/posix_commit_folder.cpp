#include <cerrno>
#include <map>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/commit_folder.h"
#include "platform/posix_descriptor.h"
#include "platform/side_by_side.h"
#include "platform/stop_signals.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

Outcome lastFailure() { return Outcome::failed(systemErrorText(errno)); }

// link(2) refuses for reasons that a copy gets round: no links on the file
// system (FAT), another user's file under protected_hardlinks, too many links.
bool linkUnavailable(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS || error == EXDEV;
}

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const Identity& other) const { return device == other.device && inode == other.inode; }
};

Identity identityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

bool writeAll(int fd, const std::vector<uint8_t>& content)
{
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// The whole of a regular file in the folder, never through a link.
Outcome readRegularFile(const Descriptor& folder, const std::string& name, std::vector<uint8_t>& content,
                        struct stat& info)
{
    // O_NONBLOCK: a FIFO in the file's place does not hang the open.
    Descriptor fd(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!fd) return errno == ELOOP ? Outcome::failed("it is a symbolic link") : lastFailure();
    if (::fstat(fd.get(), &info) != 0) return lastFailure();
    if (!S_ISREG(info.st_mode)) return Outcome::failed("it is not a regular file");
    content.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = ::pread(fd.get(), content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return lastFailure();
        if (got == 0) return Outcome::failed("the file became shorter while it was read");
        done += static_cast<size_t>(got);
    }
    return Outcome::done();
}

} // namespace

// A file the commit read or created, under each name it has in the folder
// as far as the commit made or knows them: which file it is, its owner and
// mode as read, and, for a file the commit created, its descriptor until it
// is synced. (No file stays open longer: an open file whose last name goes
// costs the file system an orphan entry until it is closed.)
struct HeldFile {
    Descriptor fd;
    Identity identity;
    struct stat info;
};

struct CommitFolder::Held {
    Descriptor folder{-1};
    std::map<std::string, std::shared_ptr<HeldFile>> names;

    std::optional<Identity> identityAt(const std::string& name) const
    {
        struct stat info {};
        if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        return identityOf(info);
    }

    const HeldFile* find(const std::string& name) const
    {
        const auto found = names.find(name);
        return found == names.end() ? nullptr : found->second.get();
    }
};

CommitFolder::CommitFolder(const HeldFolder& folder)
    : path_(folder.path()), accessPath_(folder.accessPath()), held_(std::make_unique<Held>())
{
    held_->folder = Descriptor(::openat(folder.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!held_->folder) throw HostError("cannot open the folder: " + systemErrorText(errno), path_);
}

CommitFolder::~CommitFolder() = default;

Outcome CommitFolder::readFile(const std::string& name, std::vector<uint8_t>& content)
{
    std::vector<std::vector<uint8_t>> contents(1);
    const Outcome read = readFiles({name}, contents).front();
    content = std::move(contents.front());
    return read;
}

std::vector<Outcome> CommitFolder::readFiles(const std::vector<std::string>& names,
                                             std::vector<std::vector<uint8_t>>& contents)
{
    contents.assign(names.size(), {});
    std::vector<Outcome> reads(names.size(), Outcome::done());
    std::vector<struct stat> infos(names.size());
    runSideBySide(names.size(),
                  [&](size_t i) { reads[i] = readRegularFile(held_->folder, names[i], contents[i], infos[i]); });
    for (size_t i = 0; i < names.size(); ++i)
        if (reads[i].ok())
            held_->names[names[i]] =
                std::make_shared<HeldFile>(HeldFile{Descriptor(-1), identityOf(infos[i]), infos[i]});
    return reads;
}

Outcome CommitFolder::createFile(const std::string& name, const std::vector<uint8_t>& content)
{
    Descriptor fd(-1);
    {
        const StopSignalsHeld held;
        fd = Descriptor(held_->folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (!fd) return lastFailure();
        removeOnStop(accessPathOf(name));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !writeAll(fd.get(), content)) {
        const Outcome written = lastFailure();
        // The name may be someone else's by now; what it is, it goes.
        ::unlinkat(held_->folder.get(), name.c_str(), 0);
        forgetOnStop(accessPathOf(name));
        return written;
    }
    // Writeback starts now, without waiting: by the time the commit syncs
    // the copies one after another, most of their data is on its way, and
    // each fsync waits for little more than the disk's flush.
    ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    held_->names[name] = std::make_shared<HeldFile>(HeldFile{std::move(fd), identityOf(info), info});
    return Outcome::done();
}

// Owner before mode: chown clears the set-user-ID and set-group-ID bits.
Outcome CommitFolder::takeOverPermissions(const std::string& created, const std::string& original)
{
    const HeldFile* copy = held_->find(created);
    const HeldFile* file = held_->find(original);
    if (copy == nullptr || file == nullptr || !copy->fd) return Outcome::failed("the file is not held by this fix");
    const struct stat& info = file->info;
    const struct stat& copyInfo = copy->info;
    if ((copyInfo.st_uid != info.st_uid || copyInfo.st_gid != info.st_gid) &&
        ::fchown(copy->fd.get(), info.st_uid, info.st_gid) != 0) {
        // Only root may give a file away; otherwise the new file is ours.
    }
    if (::fchmod(copy->fd.get(), info.st_mode & 07777) != 0)
        return Outcome::failed("cannot set the patched copy's mode: " + systemErrorText(errno));
    return Outcome::done();
}

bool CommitFolder::hasReadOnlyAttribute(const std::string&) const { return false; }

Outcome CommitFolder::giveReadOnlyAttribute(const std::string&) { return Outcome::done(); }

Outcome CommitFolder::syncFile(const std::string& name) { return syncFiles({name}).front(); }

std::vector<Outcome> CommitFolder::syncFiles(const std::vector<std::string>& names)
{
    std::vector<HeldFile*> files;
    for (const std::string& name : names) {
        const auto found = held_->names.find(name);
        files.push_back(found == held_->names.end() || !found->second->fd ? nullptr : found->second.get());
    }
    // Most of an fsync's time is the wait for the disk; several at once
    // share its flushes.
    std::vector<int> errors(files.size(), 0);
    runSideBySide(files.size(), [&](size_t i) {
        if (files[i] != nullptr && ::fsync(files[i]->fd.get()) != 0) errors[i] = errno;
    });
    std::vector<Outcome> syncs;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i] == nullptr) syncs.push_back(Outcome::failed("the file is not held by this fix"));
        else if (errors[i] != 0) syncs.push_back(Outcome::failed(systemErrorText(errors[i])));
        else {
            files[i]->fd = Descriptor(-1); // no longer needed once on the disk
            syncs.push_back(Outcome::done());
        }
    }
    return syncs;
}

Outcome CommitFolder::sync()
{
    if (::fsync(held_->folder.get()) != 0) return lastFailure();
    return Outcome::done();
}

bool CommitFolder::nameExists(const std::string& name) const { return held_->identityAt(name).has_value(); }

bool CommitFolder::holdsWhatIsThere(const std::string& name) const
{
    const HeldFile* file = held_->find(name);
    return file == nullptr || held_->identityAt(name) == file->identity;
}

LinkResult CommitFolder::linkName(const std::string& file, const std::string& name, std::string& failure)
{
    if (::linkat(held_->folder.get(), file.c_str(), held_->folder.get(), name.c_str(), 0) != 0) {
        const int error = errno;
        failure = systemErrorText(error);
        return linkUnavailable(error) ? LinkResult::NO_LINKS : LinkResult::FAILED;
    }
    const auto found = held_->names.find(file);
    if (found == held_->names.end()) return LinkResult::LINKED;
    held_->names[name] = found->second;
    return LinkResult::LINKED;
}

Outcome CommitFolder::replaceName(const std::string& from, const std::string& to, const std::string&)
{
    if (::renameat(held_->folder.get(), from.c_str(), held_->folder.get(), to.c_str()) != 0) return lastFailure();
    forgetOnStop(accessPathOf(from));
    const auto found = held_->names.find(from);
    if (found == held_->names.end()) {
        held_->names.erase(to);
        return Outcome::done();
    }
    held_->names[to] = found->second;
    held_->names.erase(from);
    return Outcome::done();
}

Outcome CommitFolder::removeName(const std::string& name)
{
    if (::unlinkat(held_->folder.get(), name.c_str(), 0) != 0) return lastFailure();
    forgetOnStop(accessPathOf(name));
    held_->names.erase(name);
    return Outcome::done();
}

} // namespace ploverdane_cli
