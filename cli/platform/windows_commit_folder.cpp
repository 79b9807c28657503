/*
 * Carries out the file steps of a commit on Windows by path, most of them through the free
 * functions of windows_commit_files.h. Two records are kept in step with the disk: the file id
 * behind a name that was read, made, linked or moved here, and the stop handler's list, which a
 * created file joins at once and leaves when it is put in place or removed. holdsWhatIsThere()
 * compares the first record with what the folder shows now. A failed step comes back as an
 * Outcome, while the constructor throws.
 */
#include <algorithm>
#include <map>
#include <optional>

#include <windows.h>

#include "base/host_error.h"
#include "platform/commit_folder.h"
#include "platform/stop_signals.h"
#include "platform/windows_commit_files.h"
#include "platform/windows_file_id.h"
#include "platform/windows_long_path.h"
#include "platform/windows_text.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

Outcome lastFailure() { return Outcome::failed(lastWindowsErrorText()); }

// Closes the handle at the end of its scope, early returns included. Failure is
// INVALID_HANDLE_VALUE, as CreateFileW reports it; a null handle would count as open. It cannot be
// copied, as two owners would close the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle()
    {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

std::optional<FileId> fileIdOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
    // The index comes in two 32-bit halves: a high half of 1 and a low half of 5 give 0x100000005.
    // The high half is widened before the shift, which 32 bits could not hold.
    return FileId{info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

// The file a name is, a link or junction as itself.
std::optional<FileId> fileIdOfName(const fs::path& path)
{
    // Reading attributes is enough to get the id. FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open
    // a folder too, so a folder that took the file's place gives an id of its own, which will not
    // match.
    const Handle file(CreateFileW(extendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return std::nullopt;
    return fileIdOfHandle(file.get());
}

} // namespace

// The file each name of the commit should be, as far as it made or read it.
struct CommitFolder::Held {
    // A name is missing here when this object has not handled it or its id could not be read.
    std::map<std::string, FileId> names;

    void hold(const std::string& name, HANDLE file)
    {
        if (const std::optional<FileId> id = fileIdOfHandle(file)) names[name] = *id;
    }

    // Follows a rename in which from took the place of to. When the id of from is unknown, the
    // entry of to must go as well: it describes the file that was replaced.
    void moved(const std::string& from, const std::string& to)
    {
        const auto found = names.find(from);
        if (found == names.end()) {
            names.erase(to);
            return;
        }
        // Copied out first, as erase() makes found invalid.
        const FileId id = found->second;
        names.erase(found);
        names[to] = id;
    }
};

// The steps go by path: it must lead to the folder held.
CommitFolder::CommitFolder(const HeldFolder& folder)
    : path_(folder.path()), accessPath_(folder.accessPath()), held_(std::make_unique<Held>())
{
    if (!folder.isAt(path_)) throw HostError("the folder was replaced while it was being opened", path_);
}

CommitFolder::~CommitFolder() = default;

// FILE_FLAG_OPEN_REPARSE_POINT: a link in the file's place is opened as
// itself, and refused.
Outcome CommitFolder::readFile(const std::string& name, std::vector<uint8_t>& content)
{
    // Without FILE_SHARE_WRITE the open fails while someone has the file open for writing, and no
    // new writer gets in until the read is over.
    const Handle file(CreateFileW(extendedPath(pathOf(name)).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return lastFailure();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return lastFailure();
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        return Outcome::failed("it is not a regular file");
    held_->hold(name, file.get());
    content.resize((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    size_t done = 0;
    while (done < content.size()) {
        DWORD got = 0;
        // ReadFile counts in 32 bits, so a large file is read in parts of at most 1 GiB: 2.5 GiB
        // takes parts of 1, 1 and 0.5. A part that comes back short only moves done on by less.
        const DWORD part = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 30));
        if (!ReadFile(file.get(), content.data() + done, part, &got, nullptr)) return lastFailure();
        // A successful read of no bytes means the end of the file; without this check the loop
        // would not end.
        if (got == 0) return Outcome::failed("the file became shorter while it was read");
        done += got;
    }
    return Outcome::done();
}

// CREATE_NEW fails where any file of that name exists: the file is ours
// alone, and no one else has it open.
Outcome CommitFolder::createFile(const std::string& name, const std::vector<uint8_t>& content)
{
    const fs::path path = pathOf(name);
    HANDLE created = INVALID_HANDLE_VALUE;
    {
        // A stop signal between the creation and the registration would leave a file that the
        // handler does not know of, so signals wait until both are done.
        const StopSignalsHeld held;
        created = CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
        if (created == INVALID_HANDLE_VALUE) return lastFailure();
        removeOnStop(path);
    }
    Outcome writes = Outcome::done();
    {
        // This scope closes the file before the deletion below, which would fail while a handle
        // opened without any sharing is still there.
        const Handle file(created);
        held_->hold(name, file.get());
        size_t done = 0;
        while (done < content.size() && writes.ok()) {
            DWORD written = 0;
            const DWORD part = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 30));
            // A write that takes no bytes counts as failed, as the loop would otherwise repeat it
            // forever.
            if (!WriteFile(file.get(), content.data() + done, part, &written, nullptr) || written == 0)
                writes = lastFailure();
            done += written;
        }
    }
    if (!writes.ok()) {
        // Deleted first and forgotten after, so that a stop signal between the two still finds the
        // name registered.
        DeleteFileW(extendedPath(path).c_str());
        forgetOnStop(path);
    }
    return writes;
}

Outcome CommitFolder::takeOverPermissions(const std::string& created, const std::string& original)
{
    // The namespace is written out because the member of the same name hides the free function;
    // the other forwarding methods do the same.
    return ploverdane_cli::takeOverPermissions(pathOf(created), pathOf(original));
}

Outcome CommitFolder::syncFile(const std::string& name) { return ploverdane_cli::syncFile(pathOf(name)); }

bool CommitFolder::hasReadOnlyAttribute(const std::string& name) const
{
    return ploverdane_cli::hasReadOnlyAttribute(pathOf(name));
}

Outcome CommitFolder::giveReadOnlyAttribute(const std::string& name)
{
    return ploverdane_cli::giveReadOnlyAttribute(pathOf(name));
}

std::vector<Outcome> CommitFolder::readFiles(const std::vector<std::string>& names,
                                             std::vector<std::vector<uint8_t>>& contents)
{
    // Each read fills its own element, so contents and the outcomes follow the order of names. A
    // failed read does not stop the later ones.
    contents.assign(names.size(), {});
    std::vector<Outcome> reads;
    for (size_t i = 0; i < names.size(); ++i) reads.push_back(readFile(names[i], contents[i]));
    return reads;
}

std::vector<Outcome> CommitFolder::syncFiles(const std::vector<std::string>& names)
{
    std::vector<Outcome> syncs;
    for (const std::string& name : names) syncs.push_back(syncFile(name));
    return syncs;
}

Outcome CommitFolder::sync() { return syncFolder(path_); }

bool CommitFolder::nameExists(const std::string& name) const { return ploverdane_cli::nameExists(pathOf(name)); }

bool CommitFolder::holdsWhatIsThere(const std::string& name) const
{
    const auto found = held_->names.find(name);
    // True as well for a name without a recorded id, as there is nothing to compare. A name that
    // is gone or cannot be opened gives no id, which equals no recorded one, so the answer is
    // false.
    return found == held_->names.end() || fileIdOfName(pathOf(name)) == found->second;
}

LinkResult CommitFolder::linkName(const std::string& file, const std::string& name, std::string& failure)
{
    const LinkResult result = ploverdane_cli::linkName(pathOf(file), pathOf(name), failure);
    const auto found = held_->names.find(file);
    // The new name is the same file, so it takes over the recorded id.
    if (result == LinkResult::LINKED && found != held_->names.end()) held_->names[name] = found->second;
    return result;
}

Outcome CommitFolder::replaceName(const std::string& from, const std::string& to, const std::string& oldAlsoAt)
{
    // The free function tests this path for emptiness, so an empty oldAlsoAt has to arrive as an
    // empty path.
    const Outcome replaced =
        ploverdane_cli::replaceName(pathOf(from), pathOf(to), oldAlsoAt.empty() ? fs::path() : pathOf(oldAlsoAt));
    if (!replaced.ok()) return replaced;
    // The file now stays under to, so the handler must no longer remove from. After a failed step
    // the return above leaves both records as they were, and a registered from is still removed on
    // a stop.
    forgetOnStop(pathOf(from));
    held_->moved(from, to);
    return Outcome::done();
}

Outcome CommitFolder::removeName(const std::string& name)
{
    const Outcome removed = ploverdane_cli::removeName(pathOf(name));
    if (!removed.ok()) return removed;
    // Both records let go of the name only once it is gone from the folder.
    forgetOnStop(pathOf(name));
    held_->names.erase(name);
    return Outcome::done();
}

} // namespace ploverdane_cli
