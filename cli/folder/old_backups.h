// Backups that earlier versions of fix --backup left inside the VIDEO_TS
// folder (NAME.bak): an image of the disc's folder would carry them onto
// the disc.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ploverdane_cli {

// The names in the folder that end in ".bak", in any case, sorted.
std::vector<std::string> oldBackupsIn(const std::filesystem::path& videoTs);

} // namespace ploverdane_cli
