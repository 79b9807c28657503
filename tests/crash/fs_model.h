// What one run asked of the file system, as operations on the files and
// folders below one root (the folder that holds the disc's folder and the
// backups beside it), and the state those operations leave.
//
// Operations name the file they concern by an inode number of the model,
// not by its path: a rename, link or removal that survives a crash acts on
// the file it acted on in the run, whatever else was lost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ploverdane_test::crash {

// The root folder itself; it exists in every state.
constexpr int ROOT_INODE = 0;

enum class OpKind {
    // Changes to folder entries.
    CREATE, // a new file; an empty path for an O_TMPFILE file
    MKDIR,
    LINK,
    RENAME,
    UNLINK,
    RMDIR,
    // Changes to one file's content or mode.
    WRITE, // never across a 4 KiB block of the file: the unit a crash may tear
    TRUNCATE,
    CHMOD,
    // Durability points.
    FSYNC,    // fsync or fdatasync of a file or folder
    SYNC_ALL, // sync, syncfs
};

struct Op {
    OpKind kind = OpKind::WRITE;
    int inode = -1;
    std::string path;         // the entry made, removed or renamed (relative to the root)
    std::string to;           // RENAME: the entry it gets
    uint64_t value = 0;       // WRITE: offset; TRUNCATE: size; CHMOD, CREATE, MKDIR: mode
    std::string bytes;        // WRITE
    std::vector<int> folders; // entry changes: the folders whose entries change
    std::string call;         // the traced call, for messages

    bool changesEntries() const;
    bool changesFile() const;
    bool isSync() const { return kind == OpKind::FSYNC || kind == OpKind::SYNC_ALL; }
};

struct Inode {
    bool folder = false;
    unsigned mode = 0644;
    std::shared_ptr<const std::string> content = std::make_shared<const std::string>();
};

struct FsState {
    std::map<std::string, int> entries; // path relative to the root -> inode
    std::map<int, Inode> inodes;        // every inode that exists, named or not
};

struct Record {
    FsState initial;
    std::vector<Op> ops;
};

// The parent folder of an entry ("" for the root).
std::string parentOf(const std::string& path);

// Applies a change of entries if what it depends on is there: its file
// exists and, for a new name, the folder it goes in. False when skipped.
bool applyEntryChange(FsState& state, const Op& op);
void applyFileChange(Inode& inode, const Op& op);
// Every operation, in order: the state the run left.
FsState replayAll(const Record& record);

// The files and folders below root, hard links as one inode.
FsState snapshot(const std::filesystem::path& root);
// Writes the state into root (which exists and is empty).
void materialize(const FsState& state, const std::filesystem::path& root);

// The content of path in the state, or nullptr when it is not a file.
const std::string* contentAt(const FsState& state, const std::string& path);

} // namespace ploverdane_test::crash
