// commit/: the all-or-nothing replacement of the set's files and the names it keeps old content under.
// Puts the patched copies of a successful fix in place, all or nothing:
//   - the recovery names a killed fix left are used only as leftovers.h
//     found them borne out by its commit record (commit_record.h);
//   - before the first rename, every name the commit will replace, move or
//     remove is checked (replace_check.h); every copy is written into the
//     folder under a name of this run (run_names.h), gets its file's owner
//     and mode and is synced; the commit record is put in place and synced;
//     and every file about to be replaced gets an extra name that keeps its
//     content reachable (recovery_names.h);
//   - every BUP goes before any IFO: a new BUP under an old IFO is simply
//     rewritten by the next run, whereas the other way round the next run
//     would have to notice a stale BUP under a right IFO;
//   - each copy replaces its file with one rename(2); the folder is synced
//     after the extra names, after the BUPs and after the IFOs, so the order
//     above also holds after a power cut;
//   - if any step fails, or a stop signal waits, before the last IFO is in
//     place, every replaced file is put back from its extra name and the
//     extra names go: the folder is as it was;
//   - with a backup, the commit record names its folder; before the first
//     rename every extra name's content (this run's and those a killed run
//     left) is kept in a folder under its temporary name, synced, and the
//     folder renamed to its place and the folder holding it synced
//     (backup_folder.h); a folder the record names that is already in its
//     place is a killed run's whole backup, taken over once it is found to
//     hold every old content; one under its temporary name is removed;
//   - once every copy is in place, the extra names are removed, those a
//     killed run left included, and the commit record goes last;
//   - every step works through commit_folder.h: no name in the folder is
//     followed as a link, and after every rename or link the name must be
//     the file the commit holds, or the commit fails.
// A crash at any moment leaves every file whole, either old or new, and the
// old content of every replaced file under its recovery name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/host_error.h"

namespace ploverdane_cli {

class CommitFolder;
class StopSignalsHeld;
struct Leftovers;

struct Replacement {
    std::string name;             // the base name of the file in the folder
    std::vector<uint8_t> content; // its patched copy
};

// The copies of one domain; a file that needs no change has none.
struct DomainReplacement {
    std::optional<Replacement> ifo;
    std::optional<Replacement> bup;
};

struct CommitOptions {
    // Where to keep the content each replaced file had before the run
    // (backup_place.h); none: nothing is kept.
    std::optional<std::filesystem::path> backup;
};

// A stop signal arrived during the commit; the folder was put back.
class CommitStopped : public HostError {
public:
    CommitStopped(const std::string& what, int signal) : HostError(what), signal_(signal) {}
    int signal() const { return signal_; }

private:
    int signal_;
};

// Call with the stop signals held. Throws HostError when the commit was
// refused or failed and the folder is as it was, or when putting it back
// failed too (the line names each file that is new and where its old
// content is kept), or when only the last step after the set was whole
// failed (the line says so); throws CommitStopped when a stop signal waited
// before the last rename.
// folder holds what trustLeftovers found there. Returns the backup folder
// that holds the old contents, when one was made or taken over.
std::optional<std::filesystem::path> commitReplacements(CommitFolder& folder, const Leftovers& leftovers,
                                                        const std::vector<DomainReplacement>& domains,
                                                        const CommitOptions& options, const StopSignalsHeld& signals);

} // namespace ploverdane_cli
