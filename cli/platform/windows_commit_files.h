// The file operations of a commit on Windows, by path, each one step of
// the platform's (commit_folder.h builds on them; the log target uses
// replaceName). Failures come back as the system's words, for the caller to
// name the file concerned.
#pragma once

#include <filesystem>
#include <string>

#include "base/outcome.h"
#include "platform/commit_folder.h"

namespace ploverdane_cli {

// Writes the file's content through to the disk.
Outcome syncFile(const std::filesystem::path& file);

// Writes the folder's entries through to the disk. Windows has no way to
// do so: there it does nothing, and MOVEFILE_WRITE_THROUGH stands for it.
Outcome syncFolder(const std::filesystem::path& folder);

// The copy gets what the file it replaces has: mode and, where we may set
// it, owner (POSIX); nothing on Windows, where the read-only attribute is
// taken over by replaceName and everything else comes from the folder.
Outcome takeOverPermissions(const std::filesystem::path& copy, const std::filesystem::path& original);

// Whether anything has this name (a dangling symbolic link included).
bool nameExists(const std::filesystem::path& path);

// Gives file the extra name name, which does not exist yet. NO_LINKS
// where the file system cannot (FAT, exFAT) or will not for reasons a copy
// gets round; failure then holds the words.
LinkResult linkName(const std::filesystem::path& file, const std::filesystem::path& name, std::string& failure);

// from takes the place of to in one step (rename(2), or one MoveFileExW
// written through). On Windows, where a read-only file cannot be replaced,
// a read-only to has from made read-only first and is made writable for
// the step only, so that the name is read-only before and after it; both
// are put back when the step fails. oldAlsoAt, when given, is another name
// of to's file (its recovery name), through which the old file gets the
// attribute back: its other names (a BUP that is a hard link of its IFO, a
// file of another set) keep what they had.
Outcome replaceName(const std::filesystem::path& from, const std::filesystem::path& to,
                    const std::filesystem::path& oldAlsoAt = {});

// Whether the file has the read-only attribute, and giving it back.
bool hasReadOnlyAttribute(const std::filesystem::path& file);
Outcome giveReadOnlyAttribute(const std::filesystem::path& file);

// Removes the name (a read-only file too).
Outcome removeName(const std::filesystem::path& path);

} // namespace ploverdane_cli
