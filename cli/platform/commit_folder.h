// The folder a commit works in, and the file operations it is made of, each
// one step of the platform's. Every name is a base name in that folder.
//
// On POSIX the folder held (held_folder.h) is opened again through its
// descriptor, never by its path, and every step works relative to that:
// a file is opened only without following a link (O_NOFOLLOW), new files
// are created exclusively, owner and mode are set through the
// file's own descriptor (owner first, so that set-ID bits survive), and
// after every rename or link the new name is asked (fstatat without
// following a link) whether it is the file the commit holds; when it is not,
// the step fails. So a user who may write to the folder and swaps a name
// for a link meanwhile cannot make the commit write, chown or chmod anything
// outside it, and a name that ends up elsewhere fails the commit.
//
// On Windows the steps are the path-based ones of windows_commit_files.h;
// the files are read and the names asked without following a reparse point
// (FILE_FLAG_OPEN_REPARSE_POINT), and a name is checked by its volume and
// file ID.
//
// Failures come back as the system's words, for the caller to name the file
// concerned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "platform/held_folder.h"

namespace ploverdane_cli {

enum class LinkResult {
    LINKED,
    NO_LINKS,
    FAILED
};

class CommitFolder {
public:
    // Throws HostError when the folder cannot be opened.
    explicit CommitFolder(const HeldFolder& folder);
    ~CommitFolder();
    CommitFolder(const CommitFolder&) = delete;
    CommitFolder& operator=(const CommitFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path pathOf(const std::string& name) const { return path_ / std::filesystem::u8path(name); }
    // A path to the name through the folder held, for a stop signal's removal.
    std::filesystem::path accessPathOf(const std::string& name) const
    {
        return accessPath_ / std::filesystem::u8path(name);
    }

    // Reads the whole of a regular file (never through a link) and holds
    // it, so that later steps on that name can be checked against it.
    Outcome readFile(const std::string& name, std::vector<uint8_t>& content);

    // The same for several files, side by side where the platform can: one
    // answer per name, in order, and contents[i] for names[i].
    std::vector<Outcome> readFiles(const std::vector<std::string>& names, std::vector<std::vector<uint8_t>>& contents);

    // Creates a new file name (never through a link, failing when anything
    // has that name), private to the user, registered for removal by a stop
    // signal, and writes content into it; the file stays held.
    Outcome createFile(const std::string& name, const std::vector<uint8_t>& content);

    // The created file gets what the held file original has: owner (where
    // we may set it), then mode (POSIX); nothing on Windows, where the
    // read-only attribute is taken over by replaceName.
    Outcome takeOverPermissions(const std::string& created, const std::string& original);

    // Windows' read-only attribute of a file, which replaceName takes over
    // and a killed fix may have left cleared (windows_commit_files.h):
    // never there on POSIX, where the mode is taken over instead.
    bool hasReadOnlyAttribute(const std::string& name) const;
    Outcome giveReadOnlyAttribute(const std::string& name);

    // Writes a file's content through to the disk.
    Outcome syncFile(const std::string& name);

    // The same for several files, side by side where the platform can: one
    // answer per name, in order.
    std::vector<Outcome> syncFiles(const std::vector<std::string>& names);

    // Writes the folder's entries through to the disk. Windows has no way
    // to do so: there it does nothing, and MOVEFILE_WRITE_THROUGH stands for it.
    Outcome sync();

    // Whether anything has this name (a dangling symbolic link included).
    bool nameExists(const std::string& name) const;

    // Whether the name refers to the file held under it (always true for
    // a name that is not held).
    bool holdsWhatIsThere(const std::string& name) const;

    // Gives file the extra name name, which does not exist yet. NO_LINKS
    // where the file system cannot (FAT, exFAT) or will not for reasons a
    // copy gets round; failure then holds the words.
    LinkResult linkName(const std::string& file, const std::string& name, std::string& failure);

    // from takes the place of to in one step (renameat(2), or one
    // MoveFileExW written through). On Windows, where a read-only file
    // cannot be replaced, a read-only to has from made read-only first and
    // is made writable for the step only; oldAlsoAt, when given, is another
    // name of to's file (its recovery name), through which the old file
    // gets the attribute back (windows_commit_files.h).
    Outcome replaceName(const std::string& from, const std::string& to, const std::string& oldAlsoAt = {});

    // Removes the name (a read-only file too); a stop signal no longer
    // removes it.
    Outcome removeName(const std::string& name);

private:
    struct Held;
    std::filesystem::path path_;
    std::filesystem::path accessPath_;
    std::unique_ptr<Held> held_;
};

} // namespace ploverdane_cli
