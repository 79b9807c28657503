// Where fix --backup keeps the files it replaces. An image is made of the
// disc's folder, the one that holds VIDEO_TS (and AUDIO_TS), so the backup
// goes beside that folder, never into it: a new folder
// <disc>.ploverdane-backup-YYYYMMDDTHHMMSSZ (UTC, no colons, so that the
// name works on Windows too), numbered where that name is taken; or the
// folder --backup=DIR names, which must not exist yet.
#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/backup_folder.h"

namespace ploverdane_cli {

// The default place for a set in videoTs at the time now. Throws
// CommandRefusal when the disc's folder is the root of a file system.
std::filesystem::path defaultBackupPlace(const std::filesystem::path& videoTs, std::time_t now);

// The backup folder, made: at dir when given, else at the default place.
// Throws HostError, naming --backup=DIR as the way out, before anything in
// the set has changed.
std::unique_ptr<BackupFolder> makeBackupFolder(const std::filesystem::path& videoTs,
                                               const std::optional<std::filesystem::path>& dir);

} // namespace ploverdane_cli
