// Where fix --backup keeps the files it replaces. An image is made of the
// disc's folder, the one that holds VIDEO_TS (and AUDIO_TS), so the backup
// goes beside that folder, never into it: a new folder
// <disc>.ploverdane-backup-YYYYMMDDTHHMMSSZ (UTC, no colons, so that the
// name works on Windows too), numbered where that name is taken; or the
// folder --backup=DIR names, which must not exist yet and must not be in
// the disc's folder. After a fix was cut short, the place its commit
// record names: the same command takes its backup over.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commit/commit_record.h"
#include "commit/recovery_names.h"

namespace ploverdane_cli {

// The default place for a set in videoTs at the time now, before
// numbering. Throws CommandRefusal when the disc's folder is the root of a
// file system.
std::filesystem::path defaultBackupPlace(const std::filesystem::path& videoTs, std::time_t now);

// The place of this run's backup (absolute): recorded, the one the commit
// record of an interrupted fix names; else dir; else the default place,
// numbered -2, -3, ... where it or its temporary name is taken. Nothing is
// made here (the commit makes it once its record names it). Throws
// HostError, with the way out, where the backup cannot go there.
std::filesystem::path chooseBackupPlace(const std::filesystem::path& videoTs,
                                        const std::optional<std::filesystem::path>& dir,
                                        const std::optional<std::filesystem::path>& recorded);

// Throws HostError when dir is in the disc's folder that holds videoTs
// (or is that folder): an image of it would carry the backup onto the disc.
void refuseBackupOnTheDisc(const std::filesystem::path& videoTs, const std::filesystem::path& dir);

// Whether path is the disc's folder that holds videoTs or lies inside it.
bool isInDiscFolder(const std::filesystem::path& videoTs, const std::filesystem::path& path);

// The first of kept whose old content (as record gives it) the backup
// folder at place does not hold, whole, under the file's name; nothing when
// it holds them all.
std::optional<std::string> firstNotKeptIn(const std::filesystem::path& place, const std::vector<RecoveryName>& kept,
                                          const CommitRecord& record);

// Backup folders beside the disc's folder under their temporary names
// (backup_folder.h), as the places they were meant for.
std::vector<std::filesystem::path> partialBackupsBeside(const std::filesystem::path& videoTs);

} // namespace ploverdane_cli
