// The names a commit keeps the old content of a file under.
//
// The recovery name of a file NAME of the set is ".ploverdane-old.NAME" in
// its folder: an extra name (a hard link, or a synced copy where links
// cannot be made) for the content NAME had before the first fix that
// replaced it and did not finish. A fix that finishes turns every recovery
// name it finds into NAME.bak (with --backup) or removes it; a fix that
// fails leaves them as they are.
#pragma once

#include <filesystem>
#include <vector>

namespace ploverdane_cli {

std::filesystem::path recoveryNameOf(const std::filesystem::path& file);

// NAME.bak beside NAME.
std::filesystem::path backupNameOf(const std::filesystem::path& file);

struct RecoveryName {
    std::filesystem::path kept; // .ploverdane-old.NAME
    std::filesystem::path file; // NAME
};

// The recovery names of IFO and BUP files in folder, in name order.
std::vector<RecoveryName> recoveryNamesIn(const std::filesystem::path& folder);

} // namespace ploverdane_cli
