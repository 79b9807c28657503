// Puts the patched copies of a successful fix in place so that a crash at
// any moment leaves every file either old or new, and a second fix can
// always finish the job:
//   - every copy is synced to disk before anything is replaced, and with
//     backups every backup is made before anything is replaced;
//   - every BUP goes before any IFO: the library reads the fields from the
//     IFO only, so an IFO that is new while its BUP is old would never be
//     looked at again, whereas a new BUP under an old IFO is simply
//     rewritten by the next run;
//   - each copy replaces its file with one rename(2); the folder is synced
//     once after all the BUPs and once after all the IFOs, so the order
//     above also holds after a power cut.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace ploverdane_cli {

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
    // Keep each replaced file beside it as NAME.bak (an extra name for the old
    // file, or a copy where hard links are not to be had).
    bool keepBackups = false;
};

// Throws HostError; what was replaced before the failure stays replaced,
// which is the state a crash at that point would leave.
void commitReplacements(const std::filesystem::path& folder, const std::vector<DomainReplacement>& domains,
                        const CommitOptions& options, TempFileStorage& storage);

} // namespace ploverdane_cli
