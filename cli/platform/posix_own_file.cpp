/*
 * Reads a whole file into memory, but only a regular file of the effective user that group and
 * others may not write to. The type is checked by name first, without following a link, then again
 * on the open descriptor, together with owner, permissions and size. A file that breaks a rule
 * comes back as NOT_OURS with the reason in words, while a failing system call throws HostError.
 */
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/own_file.h"
#include "platform/posix_descriptor.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

OwnFileRead notOurs(const std::string& why) { return {OwnFileRead::State::NOT_OURS, {}, why}; }

std::string kindOf(mode_t mode)
{
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

} // namespace

OwnFileRead readOwnFile(const fs::path& folder, const std::string& name, size_t limit)
{
    const fs::path path = folder / name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // No file of this name is an ordinary answer, not an error.
        if (errno == ENOENT) return {};
        throw HostError("cannot read: " + systemErrorText(errno), path);
    }
    if (!S_ISREG(info.st_mode)) return notOurs("it is " + kindOf(info.st_mode) + ", not a regular file");
    // O_NONBLOCK: a FIFO put in its place meanwhile does not hang the open.
    const Descriptor fd(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!fd) {
        if (errno == ELOOP) return notOurs("it is a symbolic link");
        throw HostError("cannot read: " + systemErrorText(errno), path);
    }
    // The name may have come to mean another file since lstat, so the rules are judged on what was
    // really opened.
    if (::fstat(fd.get(), &info) != 0) throw HostError("cannot read: " + systemErrorText(errno), path);
    if (!S_ISREG(info.st_mode)) return notOurs("it is " + kindOf(info.st_mode) + ", not a regular file");
    if (info.st_uid != ::geteuid()) return notOurs("it belongs to another user");
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return notOurs("other users may write to it");
    // A size equal to the limit is still read.
    if (static_cast<size_t>(info.st_size) > limit) return notOurs("it is too large");
    OwnFileRead read{OwnFileRead::State::READ, std::string(static_cast<size_t>(info.st_size), '\0'), {}};
    size_t done = 0;
    while (done < read.content.size()) {
        const ssize_t got = ::read(fd.get(), &read.content[done], read.content.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw HostError("cannot read: " + systemErrorText(errno), path);
        // The file got shorter after fstat; the resize below cuts off the zero bytes that were
        // never filled.
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    read.content.resize(done);
    return read;
}

} // namespace ploverdane_cli
