#include "commit.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "descriptor.h"
#include "host_error.h"
#include "temp_file_storage.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

// Test seam for the crash-safety tests: PLOVERDANE_CLI_STOP_AT=n kills the
// process with SIGKILL when the commit reaches its nth point: 1 = every copy
// synced, then one point after each backup and after each rename, in the
// order they happen.
class StopPoints {
public:
    StopPoints()
    {
        if (const char* value = std::getenv("PLOVERDANE_CLI_STOP_AT")) stopAt_ = std::atoi(value);
    }

    void reach()
    {
        if (++reached_ == stopAt_) ::raise(SIGKILL);
    }

private:
    int stopAt_ = 0;
    int reached_ = 0;
};

[[noreturn]] void fail(const std::string& what, const fs::path& file)
{
    const int error = errno;
    throw HostError(what + ": " + systemErrorText(error), file);
}

void syncPath(const fs::path& path, int flags, const char* what)
{
    Descriptor fd(path, O_RDONLY | flags);
    if (!fd || ::fsync(fd.get()) != 0) fail(what, path);
}

void syncFile(const fs::path& path) { syncPath(path, 0, "cannot sync the patched copy to disk"); }
void syncFolder(const fs::path& folder) { syncPath(folder, O_DIRECTORY, "cannot sync the folder to disk"); }

// The copy was created private (0600); the file it replaces keeps its mode,
// and its owner where we may set it.
void takeOverModeAndOwner(const fs::path& copy, const fs::path& original)
{
    struct stat info {};
    if (::stat(original.c_str(), &info) != 0) fail("cannot read the file's mode", original);
    if (::chmod(copy.c_str(), info.st_mode & 07777) != 0) fail("cannot set the patched copy's mode", copy);
    struct stat copyInfo {};
    if (::stat(copy.c_str(), &copyInfo) != 0) fail("cannot read the patched copy's owner", copy);
    if (copyInfo.st_uid == info.st_uid && copyInfo.st_gid == info.st_gid) return;
    if (::chown(copy.c_str(), info.st_uid, info.st_gid) != 0) {
        // Only root may give a file away; otherwise the new file is ours.
    }
}

void copyFileContent(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, error))
        throw HostError("cannot copy the file for its backup: " + error.message(), from);
}

bool isSameFile(const fs::path& a, const fs::path& b)
{
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Removes a staging name on every way out. After a successful rename the
// name is gone already, except when the target was another link to the
// same file: rename() then leaves both names.
class StagingName {
public:
    explicit StagingName(fs::path path) : path_(std::move(path)) {}
    ~StagingName()
    {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    StagingName(const StagingName&) = delete;
    StagingName& operator=(const StagingName&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// NAME.bak, put in place by a rename of its own so that an older backup is
// either kept or replaced whole.
void keepBackup(const fs::path& folder, const fs::path& original)
{
    fs::path backup = original;
    backup += ".bak";
    // An interrupted run may have made this very backup already.
    if (isSameFile(original, backup)) return;
    const StagingName staging(createExclusiveFile(folder));
    // A hard link keeps the old file itself and costs nothing; file systems
    // without links (FAT on a stick) get a copy.
    if (::unlink(staging.path().c_str()) != 0 || ::link(original.c_str(), staging.path().c_str()) != 0) {
        copyFileContent(original, staging.path());
        takeOverModeAndOwner(staging.path(), original);
        syncFile(staging.path());
    }
    if (::rename(staging.path().c_str(), backup.c_str()) != 0) fail("cannot put the backup in place", backup);
}

// The BUP or the IFO copies of every domain, by member.
std::vector<Replacement> copiesOf(const std::vector<DomainReplacement>& domains,
                                  std::optional<Replacement> DomainReplacement::*file)
{
    std::vector<Replacement> copies;
    for (const DomainReplacement& domain : domains)
        if (domain.*file) copies.push_back(*(domain.*file));
    return copies;
}

void putInPlace(const std::vector<Replacement>& copies, TempFileStorage& storage, StopPoints& stopPoints,
                size_t& replaced)
{
    for (const Replacement& replacement : copies) {
        if (::rename(replacement.copy.c_str(), replacement.original.c_str()) != 0)
            fail("cannot put the patched copy in place", replacement.original);
        storage.release(replacement.copy);
        ++replaced;
        stopPoints.reach();
    }
}

} // namespace

void commitReplacements(const fs::path& folder, const std::vector<DomainReplacement>& domains,
                        const CommitOptions& options, TempFileStorage& storage)
{
    StopPoints stopPoints;
    const std::vector<Replacement> bups = copiesOf(domains, &DomainReplacement::bup);
    const std::vector<Replacement> ifos = copiesOf(domains, &DomainReplacement::ifo);
    std::vector<Replacement> all = bups;
    all.insert(all.end(), ifos.begin(), ifos.end());
    // Everything that can fail for want of space or rights happens before
    // the first file is replaced.
    for (const Replacement& replacement : all) {
        takeOverModeAndOwner(replacement.copy, replacement.original);
        syncFile(replacement.copy);
    }
    stopPoints.reach();
    if (options.keepBackups) {
        for (const Replacement& replacement : all) {
            keepBackup(folder, replacement.original);
            stopPoints.reach();
        }
    }

    // The folder is synced once after each phase: every BUP (and every
    // backup) is new on disk before the first IFO is replaced.
    size_t replaced = 0;
    try {
        putInPlace(bups, storage, stopPoints, replaced);
        syncFolder(folder);
        putInPlace(ifos, storage, stopPoints, replaced);
        syncFolder(folder);
    } catch (const HostError& e) {
        if (replaced == 0) throw;
        throw HostError(std::string(e.what()) + " (" + std::to_string(replaced) +
                            " file(s) were replaced already; run fix again to finish)",
                        e.file());
    }
}

} // namespace ploverdane_cli
