// What a killed fix left in the folder that the next one may use: the
// recovery names that its commit record (commit_record.h) bears out.
#pragma once

#include <string>
#include <vector>

#include "commit/commit_record.h"
#include "commit/recovery_names.h"

namespace ploverdane_cli {

class CommitFolder;

struct Leftovers {
    std::vector<RecoveryName> names; // each a regular file of the recorded content
    CommitRecord record;             // the record's entries for those names
    bool recordFound = false;        // a trusted record is in the folder
};

// Reads the record and every entry named like a recovery name, holding
// those it trusts in folder. Throws HostError, before anything is changed,
// for a record that cannot be trusted and for an entry that the record
// does not bear out, by name.
// folderNames: every name in the folder, listed under the folder's lock.
Leftovers trustLeftovers(CommitFolder& folder, const std::vector<std::string>& folderNames);

} // namespace ploverdane_cli
