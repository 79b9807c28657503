// Backups on the disc: those that earlier versions of fix --backup left
// inside the VIDEO_TS folder (NAME.bak), and backup folders or old copies
// of the set inside VIDEO_TS or beside it in the disc's folder. An image of
// the disc's folder would carry them onto the disc.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ploverdane_cli {

// The names of the folder's (VideoTsFolder::names) that end in ".bak", in
// any case, or that are named like a backup folder of fix --backup, sorted.
std::vector<std::string> oldBackupsIn(const std::vector<std::string>& folderNames);

// The same beside VIDEO_TS in the disc's folder, and every folder there but
// VIDEO_TS and AUDIO_TS that holds an IFO or BUP file: names in the disc's
// folder, sorted. Nothing when it cannot be read, or when the set's folder
// is not named VIDEO_TS (its parent is then no disc's folder).
std::vector<std::string> oldBackupsInDiscFolder(const std::filesystem::path& videoTs);

} // namespace ploverdane_cli
