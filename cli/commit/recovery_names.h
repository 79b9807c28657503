// The names a commit keeps the old content of a file under.
//
// The recovery name of a file NAME of the set is ".ploverdane-old.NAME" in
// its folder: an extra name (a hard link, or a synced copy where links
// cannot be made) for the content NAME had before the first fix that
// replaced it and did not finish. That fix recorded it in the commit record
// (commit_record.h) first; a recovery name the record does not bear out is
// no one's to use. A fix that finishes keeps what every recovery name it
// trusts holds in its backup folder (with --backup) and removes it; a fix
// that fails leaves them as they are.
#pragma once

#include <string>
#include <vector>

namespace ploverdane_cli {

// ".ploverdane-old.NAME" for the base name NAME.
std::string recoveryNameOf(const std::string& file);

struct RecoveryName {
    std::string kept; // .ploverdane-old.NAME
    std::string file; // NAME
};

// Every one of a folder's names (VideoTsFolder::names) that is named like
// a recovery name, whatever it is, in name order.
std::vector<RecoveryName> recoveryNamesIn(const std::vector<std::string>& folderNames);

} // namespace ploverdane_cli
