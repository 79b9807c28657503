// What every crash state of a fix must hold, and what a second fix must
// make of it: the checks run on the state written into a scratch folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "crash/crash_states.h"

namespace ploverdane_test::crash {

struct FixRun {
    std::string disc;                            // the VIDEO_TS folder, relative to the root
    std::vector<std::string> options;            // given to the fix and to the second fix, and --pack to check
    std::string backupDir;                       // --backup=DIR, relative to the root; "" for none
    FsState before;                              // the root before the recorded fix
    FsState after;                               // and after it
    std::map<std::string, std::string> pristine; // each IFO and BUP before the first fix of the set
    bool backup() const;
    bool pack() const;
};

// What the checks of each state found, summed up over the states.
struct CheckTally {
    size_t states = 0;
    std::map<std::string, size_t> checkSays; // the first line check writes after its heading, and its exit status
    std::vector<std::string> faults;         // one line per fault, with the state it was found in
};

// Empties scratch (a file system mounted in it stays, emptied), writes the
// state into it, checks it, runs check and a second fix on it, and checks
// what that leaves. scratch is where the run was recorded: the commit
// record names a backup folder by its full path.
void checkState(const CrashState& state, const FixRun& run, const std::filesystem::path& scratch, CheckTally& tally);

// Whether two states hold the same names with the same contents and kinds.
bool sameFiles(const FsState& a, const FsState& b, std::string& difference);

} // namespace ploverdane_test::crash
