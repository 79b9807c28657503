// Patched copies as temporary files, for fix. Each one is created
// exclusively (O_EXCL, CREATE_NEW) under a unique name in the folder of the files it
// will replace, so that putting it in place is a rename within one file
// system. Copies that are not put in place are removed on every way out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ploverdane.h"

namespace ploverdane_cli {

// Creates a new empty file that no one else has opened, named
// .ploverdane-<pid>-XXXXXX in folder; returns its path. It is removed if a
// stop signal ends the run (stop_signals.h) until forgetOnStop. Throws
// HostError.
std::filesystem::path createExclusiveFile(const std::filesystem::path& folder);

// A name of this run in folder, .ploverdane-<pid>-<tag>, which the next run
// treats like the temporary files: never the only copy of anything.
std::filesystem::path runPrivateName(const std::filesystem::path& folder, const std::string& tag);

// Removes the temporary files and run names that a killed run of this
// program left in folder. They are never the only copy of anything: a copy
// only counts once it has been renamed into place. With the folder's lock
// held every such name but this run's is stale; without it, only those of
// processes that are gone.
void removeStaleCopies(const std::filesystem::path& folder, bool folderLocked);

class TempFileStorage final : public WorkStorage {
public:
    explicit TempFileStorage(const std::filesystem::path& folder);
    ~TempFileStorage();
    TempFileStorage(const TempFileStorage&) = delete;
    TempFileStorage& operator=(const TempFileStorage&) = delete;

    int32_t MakeTempFileName(char* buffer, int32_t bufferSize, int32_t fileSize) override;
    int32_t AllocBuffer(void** buffer, int32_t size) override;
    int32_t FreeBuffer(void* buffer) override;

    // The copy has been renamed into place (or removed): it is no longer
    // ours to remove.
    void release(const std::filesystem::path& copy);
    // Why the last MakeTempFileName failed, or empty.
    const std::string& failure() const { return failure_; }
    // How many temporary names were handed out.
    size_t namesGiven() const { return namesGiven_; }

private:
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> copies_; // created and not released
    std::string pending_; // named by the size call, not yet fetched
    std::string failure_;
    size_t namesGiven_ = 0;
};

} // namespace ploverdane_cli
