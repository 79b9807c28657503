// The names a fix gives its own files in the set's folder while it works:
// ".ploverdane-<machine>-<pid>-<start>-<run>-<tag>", the run's owner mark
// (owner_mark.h) and a random id drawn once per run. The mark lets a run
// without a working folder lock tell the files of runs that are gone, and
// never take another machine's; the run id tells this run's files from
// those of a killed run whose process id came back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ploverdane_cli {

// A name of this run for tag ("copy3", "keep0", "record").
std::string runName(const std::string& tag);

// The names in folderNames that other runs of this program left and that
// are stale: with the folder's lock held, every run name that is not this
// run's; without it, only those whose owner is gone.
std::vector<std::string> staleRunNamesIn(const std::vector<std::string>& folderNames, bool folderLocked);

// Removes the files that other runs of this program left in folder under
// run names. They are never the only copy of anything: a copy only counts
// once it has been renamed into place. With the folder's lock held, every
// run name that is not this run's is stale; without it, only those whose
// owner is gone (names of earlier versions, ".ploverdane-<pid>-...", by
// their process id alone). folderNames: every name in it (VideoTsFolder::names).
// A folder under such a name, which no run makes, goes when it is empty.
void removeStaleCopies(const std::filesystem::path& folder, const std::vector<std::string>& folderNames,
                       bool folderLocked);

struct RunNamedFolder {
    std::string name;
    bool empty; // the next fix removes it
};

// The folders under run names in folder as it is now, for the user to hear
// of: a fix removes only empty ones, and check nothing.
std::vector<RunNamedFolder> runNamedFolders(const std::filesystem::path& folder,
                                            const std::vector<std::string>& folderNames);

} // namespace ploverdane_cli
