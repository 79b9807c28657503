// The folder that fix --backup keeps the old contents of replaced files in:
// made new by this run (never an existing one, so no earlier backup is
// overwritten), and opened without following a symbolic link.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace ploverdane_cli {

class BackupFolder {
public:
    // Makes the folder path; numbered: path-2, path-3, ... where that name
    // is taken, else a name that is taken fails. Throws HostError with the
    // system's words when it cannot be made.
    BackupFolder(const std::filesystem::path& path, bool numbered);
    ~BackupFolder();
    BackupFolder(const BackupFolder&) = delete;
    BackupFolder& operator=(const BackupFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The content of source, kept in the folder as name: a hard link where
    // one can be made, else a copy. Throws HostError.
    void keep(const std::filesystem::path& source, const std::string& name);

    // The files kept, the folder and the folder that holds it, written
    // through to the disk. Throws HostError.
    void sync();

    // Removes what was kept and the folder, as far as it can: the run that
    // made it changed nothing in the end.
    void discard();

private:
    struct Handle; // the platform's open folder
    std::filesystem::path path_;
    std::unique_ptr<Handle> handle_;
};

// Whether folder is the root of a file system: its parent lies on another
// one, or it has none.
bool isFileSystemRoot(const std::filesystem::path& folder);

} // namespace ploverdane_cli
