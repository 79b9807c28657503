// commit/: the all-or-nothing replacement of the set's files and the names it keeps old content under.
// Puts the patched copies of a successful fix in place, all or nothing:
//   - before the first rename, every name the commit will replace, move or
//     remove is checked (replace_check.h), every copy gets its file's mode
//     and is synced, and every file about to be replaced gets an extra name
//     that keeps its content reachable (recovery_names.h);
//   - every BUP goes before any IFO: a new BUP under an old IFO is simply
//     rewritten by the next run, whereas the other way round the next run
//     would have to notice a stale BUP under a right IFO;
//   - each copy replaces its file with one rename(2); the folder is synced
//     after the extra names, after the BUPs and after the IFOs, so the order
//     above also holds after a power cut;
//   - if any step fails, or a stop signal waits, before the last IFO is in
//     place, every replaced file is put back from its extra name and the
//     extra names go: the folder is as it was;
//   - once every copy is in place, the extra names become NAME.bak (with
//     backups) or are removed, those a killed run left included.
// A crash at any moment leaves every file whole, either old or new, and the
// old content of every replaced file under its recovery name.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/host_error.h"

namespace ploverdane_cli {

class StopSignalsHeld;
class TempFileStorage;

struct Replacement {
    std::filesystem::path original;
    std::filesystem::path copy;
};

// The copies of one domain; a file that needs no change has none.
struct DomainReplacement {
    std::optional<Replacement> ifo;
    std::optional<Replacement> bup;
};

struct CommitOptions {
    // Keep the content each replaced file had before the run as NAME.bak.
    bool keepBackups = false;
};

// A stop signal arrived during the commit; the folder was put back.
class CommitStopped : public HostError {
public:
    CommitStopped(const std::string& what, int signal) : HostError(what), signal_(signal) {}
    int signal() const { return signal_; }

private:
    int signal_;
};

// Call with the stop signals held. Throws HostError when the commit failed
// and the folder is as it was, or when putting it back failed too (the line
// names each file that is new and where its old content is kept), or when
// only the last step after the set was whole failed (the line says so);
// throws CommitStopped when a stop signal waited before the last rename.
void commitReplacements(const std::filesystem::path& folder, const std::vector<DomainReplacement>& domains,
                        const CommitOptions& options, TempFileStorage& storage, const StopSignalsHeld& signals);

} // namespace ploverdane_cli
