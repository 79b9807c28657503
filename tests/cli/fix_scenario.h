// A fix on a copy of a sample set, and what the folder holds before it and
// after an uninterrupted one, to compare interrupted and failed runs with.
// The points of a commit come from a trace of the interposer.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "support/temp_dir.h"

namespace ploverdane_test {

using FolderState = std::map<std::string, std::string>;

struct FixScenario {
    std::string sample;
    bool backup = false;
    // Every IFO and BUP has a NAME.bak already, from some earlier fix.
    bool olderBackups = false;

    std::string name() const;
    std::vector<std::string> fixArgs(const std::filesystem::path& videoTs) const;
    // A fresh copy in dir, older backups included; returns its VIDEO_TS.
    std::filesystem::path copyInto(const std::filesystem::path& dir) const;
    // The folder after an uninterrupted fix of a fresh copy.
    FolderState fixedState() const;
};

// One call of the commit the interposer can stop or fail.
struct CommitPoint {
    std::string call;              // rename, link, unlink, fsync
    int number = 0;                // the how-manyth call of its kind
    std::string what;              // its arguments, file names only
    bool putsACopyInPlace = false; // a rename onto a file of the set
    // Every copy is in place and the folder synced: from here on the
    // commit only tidies up.
    bool setWhole = false;
    std::string fault(const std::string& action) const;
};

// The points of an uninterrupted fix, in order, from a trace.
std::vector<CommitPoint> commitPointsOf(const FixScenario& scenario);

// ".ploverdane-" names: temporary copies, recovery names and run names.
std::vector<std::string> hiddenNamesIn(const FolderState& state);

// The backup folders of fix --backup beside the disc's folder (the one that
// holds videoTs), by name, each with its state; not those under their
// temporary names.
std::map<std::string, FolderState> backupFoldersBeside(const std::filesystem::path& videoTs);

// Whether one of those folders holds file with this state.
bool backedUp(const std::map<std::string, FolderState>& backups, const std::string& file, const std::string& state);

} // namespace ploverdane_test
