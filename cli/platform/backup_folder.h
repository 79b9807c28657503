// The folder that fix --backup keeps the old contents of replaced files in.
// It is made whole under a temporary name beside its place
// (partialBackupNameOf) and only then renamed to its own name: a folder
// under the backup's name always holds every file of it, whole, after a
// power cut too. Never an existing folder, so no earlier backup is
// overwritten; opened without following a symbolic link.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace ploverdane_cli {

// "<place>.ploverdane-partial": where the backup for place is made. A
// folder of that name is never a backup; the commit record names its place.
inline std::filesystem::path partialBackupNameOf(const std::filesystem::path& place)
{
    std::filesystem::path partial = place;
    partial += ".ploverdane-partial";
    return partial;
}

class BackupFolder {
public:
    // Makes the folder under place's temporary name, which must not exist.
    // Throws HostError with the system's words when it cannot be made.
    explicit BackupFolder(const std::filesystem::path& place);
    ~BackupFolder();
    BackupFolder(const BackupFolder&) = delete;
    BackupFolder& operator=(const BackupFolder&) = delete;

    const std::filesystem::path& path() const { return place_; }

    // The content of source, kept in the folder as name: a hard link where
    // one can be made, else a copy written, synced and closed under a
    // temporary name of its own, then renamed. Throws HostError.
    void keep(const std::filesystem::path& source, const std::string& name);

    // Every kept file and the folder synced, the folder renamed to its
    // place (which must not exist) and the folder holding it synced.
    // Throws HostError.
    void complete();

    // Removes what was kept and the folder, as far as it can, whether
    // complete or not (a complete one goes back to its temporary name
    // first, so that its place never holds part of it): the run that made
    // it changed nothing in the end.
    void discard();

private:
    struct Handle; // the platform's open folder
    std::filesystem::path place_;
    std::filesystem::path partial_;
    bool complete_ = false;
    std::unique_ptr<Handle> handle_;
};

// Removes a folder left under place's temporary name by a run that is
// gone: its files (regular files only, never through a link), then the
// folder, and syncs the folder that held it. Nothing when there is none.
// Throws HostError when it cannot.
void removePartialBackup(const std::filesystem::path& place);

// Why a folder could not be made in folder, in the system's words, or
// nothing where it could as far as can be told without making one.
std::string backupParentProblem(const std::filesystem::path& folder);

// Whether anything has this name (a dangling link included).
bool backupNameTaken(const std::filesystem::path& path);

// Whether folder is the root of a file system: its parent lies on another
// one, or it has none.
bool isFileSystemRoot(const std::filesystem::path& folder);

} // namespace ploverdane_cli
