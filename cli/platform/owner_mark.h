// Who made a file that a run leaves beside the user's own (the log's
// temporary file): "<machine>-<pid>-<start>", this machine's name (any
// character but a letter, a digit or '.' as '_'), the process id and the
// time the process started. A later run takes such a name for a leftover
// only when its owner is gone: not while the process runs, not when its id
// has come back for another process, and never for another machine's name,
// so that two machines sharing a folder never take each other's live files.
#pragma once

#include <filesystem>
#include <string>

namespace ploverdane_cli {

// This run's mark.
std::string ownerMark();

// Whether the mark names a process of this machine that is gone. False for
// another machine's mark, and for what is no mark.
bool ownerIsGone(const std::string& mark);

// Removes the names in folder that are prefix, a mark whose owner is gone,
// '-' and anything without a '-'; a failure is left unsaid (the next run
// tries again).
void removeLeftoversOfGoneOwners(const std::filesystem::path& folder, const std::string& prefix);

} // namespace ploverdane_cli
