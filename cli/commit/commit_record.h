// The commit record ".ploverdane-commit": what a fix that is replacing
// files wrote into the folder before its first rename, so that the next run
// can tell the recovery names that fix made from any other file.
//
// It is a text file of lines ending in "\n":
//
//   ploverdane-commit 1
//   backup /abs/disc.ploverdane-backup-…  only with --backup: the folder the
//                                old contents are kept in (UTF-8); it is
//                                made under its temporary name
//                                (backup_folder.h) after the record
//   file VIDEO_TS.BUP            one group per file the commit replaces
//   old 12288 <sha256>           its size and digest before the commit
//   new 12288 <sha256>           the same of the copy put in its place
//   read-only                    only for a file with Windows' read-only
//                                attribute, which a killed fix may leave
//                                cleared on the old file
//   ...
//   end
//
// Sizes are decimal byte counts, digests 64 lower-case hex digits; the
// names are base names in the folder, in the order the commit replaces
// them. The record is written under a temporary name, synced and renamed
// into place, so that it is there whole or not at all, and removed only
// after the last recovery name it speaks for.
//
// It is trusted only when it is a regular file (not a link) owned by the
// user who reads it and writable by no one else; on Windows, where the
// folder's access list decides who may write there, when it is a regular
// file that is no reparse point.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ploverdane_cli {

extern const char* const COMMIT_RECORD_NAME; // ".ploverdane-commit"

struct ContentDigest {
    uint64_t size = 0;
    std::string sha256; // 64 lower-case hex digits

    bool operator==(const ContentDigest& other) const { return size == other.size && sha256 == other.sha256; }
    bool operator!=(const ContentDigest& other) const { return !(*this == other); }
};

ContentDigest digestOf(const std::vector<uint8_t>& content);

struct RecordedFile {
    std::string name;       // base name in the folder
    ContentDigest old;      // what the recovery name .ploverdane-old.NAME holds
    ContentDigest replaced; // what the commit put in place of NAME
    bool readOnly = false;  // had Windows' read-only attribute before the commit
};

struct CommitRecord {
    std::vector<RecordedFile> files;
    std::optional<std::filesystem::path> backup; // absolute

    // The entry for a base name, or nullptr.
    const RecordedFile* find(const std::string& name) const;
};

std::string formatCommitRecord(const CommitRecord& record);

// Nothing when the text is not a whole record of this format.
std::optional<CommitRecord> parseCommitRecord(const std::string& text);

// The record in a folder, as far as it can be trusted.
struct FolderRecord {
    enum class State {
        ABSENT,
        UNTRUSTED,
        TRUSTED
    };
    State state = State::ABSENT;
    CommitRecord record; // when TRUSTED
    std::string why;     // when UNTRUSTED: in words
};

// Reads folder/.ploverdane-commit without following a link. Throws
// HostError when it exists but cannot be read.
FolderRecord readCommitRecord(const std::filesystem::path& folder);

} // namespace ploverdane_cli
