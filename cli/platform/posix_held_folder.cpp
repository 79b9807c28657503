/*
 * Keeps a folder open by descriptor, so that later work reaches that same folder even when its
 * path is renamed or replaced. Both public constructors and handedDown set up the handle, the path
 * as given and an access path; procPathOf makes the last one lead through the descriptor where it
 * can, and otherwise returns the given path. isAt and whereNow later compare what is held with
 * what the file system says now.
 */
#include <cerrno>
#include <climits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/held_folder.h"
#include "platform/posix_descriptor.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

[[noreturn]] void refuse(const fs::path& path, int error)
{
    if (error == ENOENT) throw HostError("no such folder", path);
    if (error == ENOTDIR) throw HostError("not a folder", path);
    throw HostError("cannot open the folder: " + systemErrorText(error), path);
}

// /proc/self/fd/N, when it leads to the folder held (a /proc is mounted).
fs::path procPathOf(const Descriptor& folder, const fs::path& path)
{
    const fs::path proc = "/proc/self/fd/" + std::to_string(folder.get());
    struct stat held {
    }, through{};
    if (::fstat(folder.get(), &held) == 0 && ::stat(proc.c_str(), &through) == 0 && sameFile(held, through))
        return proc;
    return path;
}

} // namespace

struct HeldFolder::Handle {
    Descriptor folder;
};

HeldFolder::HeldFolder(const fs::path& path)
    : handle_(std::make_unique<Handle>(Handle{Descriptor(path, O_RDONLY | O_DIRECTORY)})), path_(path)
{
    if (!handle_->folder) refuse(path, errno);
    accessPath_ = procPathOf(handle_->folder, path_);
}

HeldFolder::HeldFolder(const HeldFolder& parent, const std::string& name)
    : handle_(
          std::make_unique<Handle>(Handle{Descriptor(parent.handle_->folder, name.c_str(), O_RDONLY | O_DIRECTORY)})),
      path_(parent.path_ / fs::u8path(name))
{
    if (!handle_->folder) refuse(path_, errno);
    accessPath_ = procPathOf(handle_->folder, path_);
}

HeldFolder::~HeldFolder() = default;

// Takes over fd only after both checks pass: when refuse throws, fd is still open and still the
// caller's.
std::shared_ptr<const HeldFolder> HeldFolder::handedDown(int fd, const fs::path& path)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) refuse(path, errno);
    if (!S_ISDIR(info.st_mode)) refuse(path, ENOTDIR);
    std::shared_ptr<HeldFolder> folder(new HeldFolder());
    folder->handle_ = std::make_unique<Handle>(Handle{Descriptor(fd)});
    folder->path_ = path;
    folder->accessPath_ = procPathOf(folder->handle_->folder, path);
    return folder;
}

int HeldFolder::descriptor() const { return handle_->folder.get(); }

bool HeldFolder::isAt(const fs::path& path) const
{
    struct stat held {
    }, there{};
    // Device and inode decide, not spelling, so another path to the same folder is a match; a path
    // that cannot be read is none.
    return ::fstat(handle_->folder.get(), &held) == 0 && ::stat(path.c_str(), &there) == 0 && sameFile(held, there);
}

fs::path HeldFolder::whereNow() const
{
    // Equal paths mean there was no usable /proc link to read, so the given path is the best
    // answer.
    if (accessPath_ == path_) return path_;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(accessPath_.c_str(), target.data(), target.size());
    // readlink cuts a long target short without an error, so a full buffer may hold only part of
    // it and counts as a failure. It writes no terminating null either: the length alone says
    // where the target ends.
    if (length <= 0 || static_cast<size_t>(length) >= target.size() || target[0] != '/') return path_;
    target.resize(static_cast<size_t>(length));
    return fs::path(target);
}

} // namespace ploverdane_cli
