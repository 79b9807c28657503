/*
 * Models a folder tree as a sorted map from paths to inode numbers, with the inodes kept apart, so
 * that several names can share one file. Operations fall into two groups: changes of entries go
 * through applyEntryChange() and changes of content or mode through applyFileChange(), and
 * replayAll() sends each operation of a record to the right one. snapshot() reads such a state
 * from disk and materialize() writes one back. Contents are immutable shared strings, so copies of
 * a state can share them and a change puts a new string in place.
 */
#include "crash/fs_model.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ploverdane_test::crash {

bool Op::changesEntries() const
{
    switch (kind) {
    case OpKind::CREATE:
    case OpKind::MKDIR:
    case OpKind::LINK:
    case OpKind::RENAME:
    case OpKind::UNLINK:
    case OpKind::RMDIR: return true;
    default: return false;
    }
}

bool Op::changesFile() const { return kind == OpKind::WRITE || kind == OpKind::TRUNCATE || kind == OpKind::CHMOD; }

// "D/F" gives "D", while a name without a slash gives the empty string, which stands for the root.
std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

namespace {

bool folderExists(const FsState& state, const std::string& path)
{
    // The root has no entry of its own, so the empty path is answered without a lookup.
    if (path.empty()) return true;
    const auto entry = state.entries.find(path);
    return entry != state.entries.end() && state.inodes.at(entry->second).folder;
}

// Entries below a renamed folder move with it.
void moveChildren(FsState& state, const std::string& from, const std::string& to)
{
    // The slash keeps siblings out: renaming D moves D/F but not Da/F. Since the map is sorted,
    // all paths with the prefix stand in one run.
    const std::string prefix = from + "/";
    std::vector<std::pair<std::string, int>> moved;
    for (auto entry = state.entries.lower_bound(prefix);
         entry != state.entries.end() && entry->first.compare(0, prefix.size(), prefix) == 0;) {
        moved.emplace_back(to + "/" + entry->first.substr(prefix.size()), entry->second);
        entry = state.entries.erase(entry);
    }
    // Inserted only after the scan, so the loop above never meets an entry it has moved itself.
    for (auto& [path, inode] : moved) state.entries[path] = inode;
}

bool removeEntry(FsState& state, const std::string& path, int inode)
{
    const auto entry = state.entries.find(path);
    // The name may by now belong to another inode, or be gone, when an earlier operation was lost;
    // then it is left alone.
    if (entry == state.entries.end() || entry->second != inode) return false;
    state.entries.erase(entry);
    return true;
}

} // namespace

bool applyEntryChange(FsState& state, const Op& op)
{
    switch (op.kind) {
    case OpKind::CREATE:
    case OpKind::MKDIR: {
        // Refuses before the inode is made, so later operations on it find nothing either. An
        // empty path makes an inode without a name, which a LINK can name afterwards.
        if (!op.path.empty() && !folderExists(state, parentOf(op.path))) return false;
        Inode inode;
        inode.folder = op.kind == OpKind::MKDIR;
        inode.mode = static_cast<unsigned>(op.value);
        state.inodes[op.inode] = inode;
        if (!op.path.empty()) state.entries[op.path] = op.inode;
        return true;
    }
    case OpKind::LINK:
        if (!state.inodes.count(op.inode) || !folderExists(state, parentOf(op.path))) return false;
        state.entries[op.path] = op.inode;
        return true;
    case OpKind::RENAME:
        if (!state.inodes.count(op.inode) || !folderExists(state, parentOf(op.to))) return false;
        // The new name is set even if the old one is not there, as long as the inode exists.
        // Children move only if the old entry was really removed.
        if (removeEntry(state, op.path, op.inode) && state.inodes.at(op.inode).folder)
            moveChildren(state, op.path, op.to);
        // Replaces whatever the target named. With .tmp as inode 3 and F as 2, F now leads to 3,
        // while inode 2 stays in the table for any other link to it.
        state.entries[op.to] = op.inode;
        return true;
    case OpKind::UNLINK:
    case OpKind::RMDIR: return removeEntry(state, op.path, op.inode);
    default: throw std::logic_error("not a change of entries: " + op.call);
    }
}

void applyFileChange(Inode& inode, const Op& op)
{
    switch (op.kind) {
    case OpKind::WRITE: {
        std::string content = *inode.content;
        // Grows the file with zero bytes first, since replace() throws if the offset is past the
        // end. Four bytes at 4096 in an empty file give a size of 4100.
        if (content.size() < op.value + op.bytes.size()) content.resize(op.value + op.bytes.size());
        content.replace(op.value, op.bytes.size(), op.bytes);
        // A new string is stored instead of editing the old one, which other copies of the state
        // may still share.
        inode.content = std::make_shared<const std::string>(std::move(content));
        return;
    }
    case OpKind::TRUNCATE: {
        std::string content = *inode.content;
        // Cuts the content, or extends it with zero bytes if the new size is larger.
        content.resize(op.value);
        inode.content = std::make_shared<const std::string>(std::move(content));
        return;
    }
    case OpKind::CHMOD: inode.mode = static_cast<unsigned>(op.value); return;
    default: throw std::logic_error("not a change of a file: " + op.call);
    }
}

FsState replayAll(const Record& record)
{
    FsState state = record.initial;
    for (const Op& op : record.ops) {
        // The result of an entry change is ignored, and a file change is skipped if its inode does
        // not exist.
        if (op.changesEntries()) applyEntryChange(state, op);
        else if (op.changesFile() && state.inodes.count(op.inode)) applyFileChange(state.inodes.at(op.inode), op);
    }
    return state;
}

FsState snapshot(const fs::path& root)
{
    FsState state;
    state.inodes[ROOT_INODE].folder = true;
    std::map<std::pair<dev_t, ino_t>, int> seen;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // lstat does not follow symbolic links, so a link ends in the exception below instead of
        // being read as its target.
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) throw std::runtime_error("cannot read " + it->path().string());
        const std::string path = it->path().lexically_relative(root).generic_string();
        const auto key = std::make_pair(info.st_dev, info.st_ino);
        auto known = seen.find(key);
        if (known == seen.end()) {
            // The root already takes one place, so the first new inode gets 1 and the next 2. The
            // size must be read before the insertion below changes it.
            const int number = static_cast<int>(state.inodes.size());
            known = seen.emplace(key, number).first;
            Inode& inode = state.inodes[number];
            inode.folder = S_ISDIR(info.st_mode);
            inode.mode = info.st_mode & 07777;
            if (S_ISREG(info.st_mode)) {
                std::ifstream in(it->path(), std::ios::binary);
                inode.content = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                                    std::istreambuf_iterator<char>());
            } else if (!inode.folder) {
                throw std::runtime_error("neither a file nor a folder: " + it->path().string());
            }
        }
        // A further hard link has the same device and inode number on disk, so it gets the number
        // already given and its content is read once.
        state.entries[path] = known->second;
    }
    return state;
}

void materialize(const FsState& state, const fs::path& root)
{
    std::map<int, fs::path> written;                   // the first name of each file; others are hard links
    for (const auto& [path, number] : state.entries) { // parents sort before their entries
        const Inode& inode = state.inodes.at(number);
        const fs::path target = root / path;
        if (inode.folder) {
            fs::create_directory(target);
        } else if (const auto first = written.find(number); first != written.end()) {
            // Permissions belong to the inode and were set with the first name, so the rest of the
            // loop is skipped.
            fs::create_hard_link(first->second, target);
            continue;
        } else {
            std::ofstream(target, std::ios::binary)
                .write(inode.content->data(), static_cast<std::streamsize>(inode.content->size()));
            written[number] = target;
        }
        // The owner's access is added to the recorded mode: a folder must stay writable for the
        // entries that follow, and a file of mode 0400 comes out as 0600.
        fs::permissions(target, static_cast<fs::perms>(inode.mode | (inode.folder ? 0700 : 0600)));
    }
}

// Gives null for a missing name and for a folder. The pointer is borrowed and lasts only while
// some inode still holds that content.
const std::string* contentAt(const FsState& state, const std::string& path)
{
    const auto entry = state.entries.find(path);
    if (entry == state.entries.end()) return nullptr;
    const Inode& inode = state.inodes.at(entry->second);
    return inode.folder ? nullptr : inode.content.get();
}

} // namespace ploverdane_test::crash
