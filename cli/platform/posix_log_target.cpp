#include <cerrno>
#include <iostream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/log_target.h"
#include "platform/owner_mark.h"
#include "platform/posix_descriptor.h"
#include "platform/posix_removed_on_stop.h"
#include "platform/stop_signals.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {

struct LogTarget::OpenStream {
    Descriptor fd;
};

namespace {

// The temporary file is made beside the target, so the final rename stays within one file system;
// across two it would fail.
const std::string TEMPORARY_PREFIX = ".ploverdane-log-";

// Inode numbers are unique only within one file system, so the device has to match as well.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

[[noreturn]] void refuse(const LogTarget& target, const fs::path& named, const std::string& what)
{
    throw HostError(target.source + " " + what, named);
}

[[noreturn]] void failWithErrno(const LogTarget& target, const fs::path& named, const std::string& what)
{
    // Saved first, because building the message may allocate and change errno.
    const int error = errno;
    throw HostError(what + " (" + target.source + "): " + systemErrorText(error), named);
}

// Whether the folder open as dir is the set's folder or lies below it,
// found by walking up through ".." and comparing device and inode, so that
// no spelling of the path (symbolic links, bind mounts) can hide it.
bool liesWithinSetFolder(Descriptor dir, const LogTarget& target)
{
    for (;;) {
        struct stat here {
        }, up{};
        if (::fstat(dir.get(), &here) != 0) return true; // cannot tell: keep out
        if (here.st_dev == target.setFolderDevice && here.st_ino == target.setFolderInode) return true;
        Descriptor parent(dir, "..", O_PATH | O_DIRECTORY);
        if (!parent || ::fstat(parent.get(), &up) != 0) return true;
        if (sameFile(here, up)) return false; // the root
        dir = std::move(parent);
    }
}

void refuseInsideSetFolder(const LogTarget& target, const fs::path& named, const fs::path& folder)
{
    Descriptor dir(folder, O_PATH | O_DIRECTORY);
    if (!dir) failWithErrno(target, named, "there is no folder to write the report in");
    if (liesWithinSetFolder(std::move(dir), target))
        refuse(target, named, "names a place inside the set's folder; the report is never written there");
}

// Another name of a file of the set, elsewhere.
void refuseSetFile(const LogTarget& target, const fs::path& named, const struct stat& info,
                   const std::vector<fs::path>& setFiles)
{
    for (const fs::path& file : setFiles) {
        struct stat setFile {};
        if (::stat(file.c_str(), &setFile) == 0 && sameFile(info, setFile))
            refuse(target, named,
                   "names a file of the set (" + file.filename().string() + "); the report is never written there");
    }
}

// 1 or 2 when named is standard output or error: by a name that means the
// descriptor itself (/dev/stdout, /dev/fd/1, /proc/self/fd/1, whatever it
// leads to), or as the same file as the descriptor holds; otherwise 0.
int standardStreamNamed(const fs::path& named)
{
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        const std::string number = std::to_string(stream);
        const std::string word = stream == STDOUT_FILENO ? "stdout" : "stderr";
        // Decided by spelling before any stat, so these names count even when the descriptor is
        // closed.
        if (named == "/dev/" + word || named == "/dev/fd/" + number || named == "/proc/self/fd/" + number)
            return stream;
    }
    struct stat info {};
    if (::stat(named.c_str(), &info) != 0) return 0;
    // Output is tried before error: after ">out.txt 2>&1" both descriptors hold out.txt, and
    // naming out.txt gives 1.
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        if (::fstat(stream, &open) == 0 && sameFile(info, open)) return stream;
    }
    return 0;
}

// Standard output sent into the set's folder gets no report on top.
void refuseRedirectionIntoSet(const LogTarget& target, const fs::path& named, const std::vector<fs::path>& setFiles)
{
    struct stat info {};
    // A pipe or terminal behind the descriptor cannot be a file of the set, so only regular files
    // are looked at further.
    if (::stat(named.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    refuseSetFile(target, named, info, setFiles);
    std::error_code error;
    const fs::path file = fs::canonical(named, error);
    if (!error) refuseInsideSetFolder(target, named, file.parent_path());
}

bool isSymbolicLink(const fs::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A bare "report.txt" has an empty parent path, which could not be opened or resolved; "." stands
// for the current folder instead.
fs::path folderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

fs::path resolvedFolder(const LogTarget& target, const fs::path& named, const fs::path& folder)
{
    std::error_code error;
    fs::path resolved = fs::canonical(folder, error);
    if (error)
        throw HostError("there is no folder to write the report in (" + target.source + "): " + error.message(), named);
    return resolved;
}

// A FIFO without a reader would block the open until one comes, with the
// folder locked: opened now without waiting, it is held until the report
// is written, so that the reader sees one stream.
void openFifo(LogTarget& target, const fs::path& named)
{
    Descriptor fd(named, O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (!fd && errno == ENXIO) refuse(target, named, "names a FIFO that no program reads; start its reader first");
    if (!fd) failWithErrno(target, named, "cannot open the FIFO for the report");
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        failWithErrno(target, named, "cannot open the FIFO for the report");
    target.opened = std::make_shared<LogTarget::OpenStream>(LogTarget::OpenStream{std::move(fd)});
}

void classifyExisting(LogTarget& target, const fs::path& named, const struct stat& info,
                      const std::vector<fs::path>& setFiles)
{
    if (S_ISDIR(info.st_mode)) refuse(target, named, "names a folder, not a file");
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode)) {
        target.kind = LogTarget::Kind::STREAM;
        target.path = named;
        refuseInsideSetFolder(target, named, folderOf(named));
        if (S_ISFIFO(info.st_mode)) openFifo(target, named);
        return;
    }
    if (!S_ISREG(info.st_mode))
        refuse(target, named,
               "names a block device or another special file; the report goes only to a file, "
               "a pipe, a FIFO or a terminal");
    refuseSetFile(target, named, info, setFiles);
    std::error_code error;
    target.kind = LogTarget::Kind::REGULAR_FILE;
    target.path = fs::canonical(named, error);
    if (error) throw HostError("cannot find the report file (" + target.source + "): " + error.message(), named);
    refuseInsideSetFolder(target, named, target.path.parent_path());
    if (::access(target.path.c_str(), W_OK) != 0) failWithErrno(target, named, "cannot write the report file");
}

void classifyNew(LogTarget& target, const fs::path& named)
{
    const fs::path name = named.filename();
    // "logs/" has an empty filename, and "." or ".." can only be folders; none of them gives a
    // name to create.
    if (name.empty() || name == "." || name == "..") refuse(target, named, "names a folder, not a file");
    target.kind = LogTarget::Kind::REGULAR_FILE;
    // Only the folder can be resolved, as the file does not exist yet; the name is added to the
    // result unchanged.
    target.path = resolvedFolder(target, named, folderOf(named)) / name;
    refuseInsideSetFolder(target, named, target.path.parent_path());
}

// Returns 0 or the errno of the failed write, so each caller can word its own error.
int writeAll(int fd, const std::string& text)
{
    for (size_t written = 0; written < text.size();) {
        const ssize_t done = ::write(fd, text.data() + written, text.size() - written);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return errno;
        // A pipe may take less than asked: if 4 of 10 bytes go out, the next call starts at byte 4
        // with 6 left.
        written += static_cast<size_t>(done);
    }
    return 0;
}

[[noreturn]] void failToWrite(const LogTarget& target, int error)
{
    throw HostError("cannot write the report (" + target.source + "): " + systemErrorText(error), target.path);
}

void writeStandardStream(const LogTarget& target, const std::string& report)
{
    // The report bypasses std::cout's buffer, so text still waiting there would otherwise come out
    // after it.
    std::cout.flush();
    if (const int error = writeAll(target.standardStream, report))
        throw HostError(std::string("cannot write the report to ") +
                        (target.standardStream == STDOUT_FILENO ? "standard output" : "standard error") + " (" +
                        target.source + " " + target.path.string() + "): " + systemErrorText(error));
}

void writeStream(const LogTarget& target, const std::string& report)
{
    std::cout.flush(); // the stream may be our own standard output
    if (target.opened) {
        if (const int error = writeAll(target.opened->fd.get(), report)) failToWrite(target, error);
        return;
    }
    const Descriptor fd(target.path, O_WRONLY | O_NOCTTY);
    if (!fd) failToWrite(target, errno);
    // Not what it was a moment ago: a stream is never a file to write into.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) failToWrite(target, errno);
    if (!(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode)))
        throw HostError(target.source + " no longer names a pipe or terminal; nothing was written", target.path);
    if (const int error = writeAll(fd.get(), report)) failToWrite(target, error);
}

mode_t modeForNewFile()
{
    // The mask can be read only by setting it, so it is 0 for a moment and then put back; another
    // thread creating a file in between would get wider permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With the usual mask 022 this gives 0644.
    return 0666 & ~mask;
}

// Removes the temporary file on every way out but the rename.
class TemporaryLog {
public:
    explicit TemporaryLog(const LogTarget& target)
        : path_((target.path.parent_path() / (TEMPORARY_PREFIX + ownerMark() + "-XXXXXX")).string()),
          fd_(createRemovedOnStop(path_))
    {
        if (fd_ < 0) failToWrite(target, errno);
    }
    ~TemporaryLog()
    {
        if (fd_ >= 0) ::close(fd_);
        if (!renamed_) ::unlink(path_.c_str());
        forgetOnStop(path_);
    }
    TemporaryLog(const TemporaryLog&) = delete;
    TemporaryLog& operator=(const TemporaryLog&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void renamed() { renamed_ = true; }

private:
    // Must stay declared before fd_: members are initialised in this order, and
    // createRemovedOnStop replaces the X's in path_ with the name it chose.
    std::string path_;
    int fd_;
    bool renamed_ = false;
};

void writeRegularFile(const LogTarget& target, const std::string& report)
{
    // The folder was checked before the run; check it again as it is now.
    refuseInsideSetFolder(target, target.path, target.path.parent_path());
    struct stat old {};
    const bool exists = ::stat(target.path.c_str(), &old) == 0;
    // What killed runs left beside it goes first, their own live files never.
    removeLeftoversOfGoneOwners(target.path.parent_path(), TEMPORARY_PREFIX);
    TemporaryLog temporary(target);
    if (const int error = writeAll(temporary.fd(), report)) failToWrite(target, error);
    if (::fchmod(temporary.fd(), exists ? (old.st_mode & 07777) : modeForNewFile()) != 0 ||
        ::fsync(temporary.fd()) != 0)
        failToWrite(target, errno);
    // Only root may give a file away; otherwise the new file is ours.
    if (exists && ::fchown(temporary.fd(), old.st_uid, old.st_gid) != 0) {}
    if (::rename(temporary.path().c_str(), target.path.c_str()) != 0) failToWrite(target, errno);
    temporary.renamed();
}

} // namespace

LogTarget logTargetFor(const fs::path& named, const std::string& source, const fs::path& setFolderPath,
                       const std::vector<fs::path>& setFiles)
{
    LogTarget target;
    target.source = source;
    target.path = named;
    if (named == "-") return target;
    // Known before any question about the target, a standard stream's file included.
    struct stat setFolder {};
    if (::stat(setFolderPath.c_str(), &setFolder) != 0)
        throw HostError("cannot read the folder: " + systemErrorText(errno), setFolderPath);
    target.setFolderDevice = setFolder.st_dev;
    target.setFolderInode = setFolder.st_ino;
    if (const int stream = standardStreamNamed(named)) {
        target.standardStream = stream;
        refuseRedirectionIntoSet(target, named, setFiles);
        return target;
    }
    struct stat info {};
    if (::stat(named.c_str(), &info) == 0) classifyExisting(target, named, info, setFiles);
    else if (errno == ENOENT && isSymbolicLink(named))
        refuse(target, named, "names a symbolic link that leads nowhere; the report is never written through it");
    else if (errno == ENOENT) classifyNew(target, named);
    else failWithErrno(target, named, "cannot use it for the report");
    return target;
}

bool namesStandardOutput(const fs::path& named) { return named == "-" || standardStreamNamed(named) == STDOUT_FILENO; }

LogWriters platformLogWriters() { return {writeStandardStream, writeStream, writeRegularFile}; }

} // namespace ploverdane_cli
