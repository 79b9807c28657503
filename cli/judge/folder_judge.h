// The judge's word on a folder, beside what the library's run found of its
// addresses: what a player finds on a disc of it (damage that no fix of
// the addresses mends) and BUP files that are no copies of their IFO; and
// on the copies a fix is about to commit.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "folder/video_ts_folder.h"
#include "judge/bup_agreement.h"
#include "judge/finding.h"
#include "judge/set_model.h"

namespace ploverdane_cli {

struct FolderJudgement {
    std::vector<PlayerFinding> damage;
    std::vector<BupDifference> bupDifferences;
};

// Throws HostError when a file cannot be read.
FolderJudgement judgeFolder(const VideoTsFolder& folder);

// The walk of a disc of the folder with these copies in place of their
// files (by their names in the folder): empty when it plays.
std::vector<PlayerFinding> judgeCopies(const VideoTsFolder& folder, const std::map<std::string, SectorBytes>& copies);

} // namespace ploverdane_cli
