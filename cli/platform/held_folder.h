// A folder held open from the moment its path is first resolved, so that
// every later step of a run reaches that folder and no other: a user who
// may write to a folder above it and swaps a name there meanwhile (one
// rename(2) with RENAME_EXCHANGE) cannot make the run read one set and
// write another.
//
// On POSIX an O_DIRECTORY descriptor. What must be opened by a name (the
// library calls fopen) is opened through /proc/self/fd/N, which leads to the
// folder held whatever its path now leads to; without /proc the name is
// the path itself, and only the last look (isAt) notices a swap.
//
// On Windows a handle opened with FILE_FLAG_BACKUP_SEMANTICS and without
// FILE_SHARE_DELETE: while it is open, neither the folder nor a folder above
// it can be renamed or moved, so the path keeps leading to it; the lock and
// the last look compare its volume serial and file ID.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace ploverdane_cli {

class HeldFolder {
public:
    // The folder path leads to, a symbolic link followed. Throws HostError:
    // "no such folder", "not a folder", or why it cannot be opened.
    explicit HeldFolder(const std::filesystem::path& path);
    // The folder name (a symbolic link followed) inside parent.
    HeldFolder(const HeldFolder& parent, const std::string& name);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // As the user gave it (plus the name inside), for messages.
    const std::filesystem::path& path() const { return path_; }
    // A path that leads to the folder held, for what can only be opened by
    // a path; the path itself where the platform has no such path.
    const std::filesystem::path& accessPath() const { return accessPath_; }
    std::filesystem::path accessPathOf(const std::string& name) const
    {
        return accessPath_ / std::filesystem::u8path(name);
    }

    // Whether path now leads to the folder held (a symbolic link followed).
    bool isAt(const std::filesystem::path& path) const;
    // Where the folder held is now, as the system tells it; path() when it
    // cannot be told.
    std::filesystem::path whereNow() const;

#ifndef _WIN32
    int descriptor() const;
#endif

    // The folder a program that started this one handed down as descriptor
    // fd (started_program.h), shown as path. Throws HostError when fd is no
    // folder, and on Windows, where nothing is handed down.
    static std::shared_ptr<const HeldFolder> handedDown(int fd, const std::filesystem::path& path);

private:
    HeldFolder() = default;

    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::filesystem::path path_;
    std::filesystem::path accessPath_;
};

} // namespace ploverdane_cli
