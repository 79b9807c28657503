// Backups that earlier versions of fix --backup left inside the VIDEO_TS
// folder (NAME.bak): an image of the disc's folder would carry them onto
// the disc.
#pragma once

#include <string>
#include <vector>

namespace ploverdane_cli {

// The names of the folder's (VideoTsFolder::names) that end in ".bak", in
// any case, sorted.
std::vector<std::string> oldBackupsIn(const std::vector<std::string>& folderNames);

} // namespace ploverdane_cli
