#include <cerrno>
#include <chrono>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>

#include "base/host_error.h"
#include "platform/folder_lock.h"
#include "platform/posix_descriptor.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace ploverdane_cli {
namespace {

constexpr auto RETRY_EVERY = std::chrono::milliseconds(10);
// A check reads a few IFO files and measures the VOB files: it is over in
// moments, so a fix that finds one waits this long at most.
constexpr auto FIX_WAITS_FOR_CHECKS = std::chrono::seconds(10);
constexpr auto CHECK_SAYS_IT_WAITS_AFTER = std::chrono::seconds(1);

enum class Attempt {
    TAKEN,
    BUSY,
    NO_LOCKS
};

struct LockAttempt {
    Attempt result;
    int error; // why there are no locks
};

LockAttempt tryLock(int fd, int operation)
{
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return {Attempt::TAKEN, 0};
        if (errno == EWOULDBLOCK) return {Attempt::BUSY, 0};
        // NFS has no flock on folders (EBADF), some FUSE file systems none
        // at all (ENOLCK, EOPNOTSUPP): either way there is no lock to have.
        if (errno != EINTR) return {Attempt::NO_LOCKS, errno};
    }
}

void sayThereAreNoLocks(const char* command, const fs::path& folder, int error)
{
    std::cerr << "ploverdane " << command << ": " << folder.string() << ": the file system has no working locks ("
              << systemErrorText(error)
              << "); going on without one, so a second fix at the same time would not be noticed\n";
}

} // namespace

struct FolderLock::Handles {
    Descriptor folder;
};

FolderLock::~FolderLock() = default;

// A lock of its own open file on the folder held, never opened by path again.
FolderLock::FolderLock(const HeldFolder& held, Use use, bool quiet)
    : handles_(std::make_unique<Handles>(
          Handles{Descriptor(::openat(held.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))}))
{
    const fs::path& folder = held.path();
    const Descriptor& fd = handles_->folder;
    if (!fd) throw HostError("cannot open the folder: " + systemErrorText(errno), folder);
    const char* command = use == Use::FIX ? "fix" : "check";
    const int operation = use == Use::FIX ? LOCK_EX : LOCK_SH;
    const Clock::time_point start = Clock::now();
    bool saidSo = false;
    for (;;) {
        const LockAttempt attempt = tryLock(fd.get(), operation);
        if (attempt.result == Attempt::TAKEN) {
            held_ = true;
            return;
        }
        if (attempt.result == Attempt::NO_LOCKS) {
            sayThereAreNoLocks(command, folder, attempt.error);
            return;
        }
        const auto waited = Clock::now() - start;
        if (use == Use::FIX) {
            // Only a fix holds the folder exclusively: if not even a shared
            // lock is to be had, a fix has it.
            const LockAttempt shared = tryLock(fd.get(), LOCK_SH);
            if (shared.result == Attempt::BUSY)
                throw HostError("another ploverdane fix is working on this folder", folder);
            if (shared.result == Attempt::TAKEN) ::flock(fd.get(), LOCK_UN);
            if (waited >= FIX_WAITS_FOR_CHECKS)
                throw HostError("a ploverdane check is still reading this folder; nothing was changed", folder);
            if (!saidSo && !quiet)
                std::cerr << "ploverdane fix: waiting for a ploverdane check that is reading this folder\n";
            saidSo = true;
        } else if (!saidSo && waited >= CHECK_SAYS_IT_WAITS_AFTER) {
            if (!quiet) std::cerr << "ploverdane check: waiting for a ploverdane fix that is working on this folder\n";
            saidSo = true;
        }
        std::this_thread::sleep_for(RETRY_EVERY);
    }
}

} // namespace ploverdane_cli
