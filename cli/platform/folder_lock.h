// The lock a run holds on its VIDEO_TS folder. It needs no write access and
// leaves no file behind: flock(2) on a read-only descriptor of the folder
// on POSIX systems, named mutexes keyed by the folder's identity on Windows.
// fix holds it exclusively for the whole run, check shared (on Windows,
// checks take turns): two fixes never overlap, and a check never reads a
// folder that a fix is committing. It goes with the process, however the
// process ends.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/held_folder.h"

namespace ploverdane_cli {

class FolderLock {
public:
    enum class Use {
        // Exclusive. Fails at once (HostError) when another fix holds the
        // folder; waits briefly, saying so, while checks are reading it.
        FIX,
        // Shared. Waits for a fix to end; says so after a second.
        CHECK,
    };

    // Throws HostError when the folder cannot be opened or stays taken.
    // quiet: no word about waiting.
    FolderLock(const HeldFolder& folder, Use use, bool quiet);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False where the file system has no working locks (the run goes on
    // unlocked, after a line on stderr).
    bool held() const { return held_; }

private:
    struct Handles; // what the platform holds the lock by
    std::unique_ptr<Handles> handles_;
    bool held_ = false;
};

} // namespace ploverdane_cli
