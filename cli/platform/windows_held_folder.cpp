/*
 * Keeps a folder open through one handle for the object's lifetime and can tell whether a path
 * still leads to that same folder. The constructor checks the kind of the path first, so a missing
 * folder and a file get their own messages, then opens it. Identity is compared by volume serial
 * number and file ID, not by spelling.
 */
#include <optional>

#include <windows.h>

#include "base/host_error.h"
#include "platform/folder_entries.h"
#include "platform/held_folder.h"
#include "platform/windows_file_id.h"
#include "platform/windows_long_path.h"
#include "platform/windows_text.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

// No FILE_SHARE_DELETE: the folder cannot be renamed or moved while held.
HANDLE openFolder(const fs::path& path)
{
    // Reading attributes is all the file ID needs; a folder opens only with backup semantics.
    return CreateFileW(extendedPath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<FileId> idOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

} // namespace

struct HeldFolder::Handle {
    HANDLE folder = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        // The constructor can throw before a folder is open, and this destructor still runs then.
        if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    }
};

HeldFolder::HeldFolder(const fs::path& path) : handle_(std::make_unique<Handle>()), path_(path), accessPath_(path)
{
    const PathKind kind = pathKind(path);
    if (kind == PathKind::NOTHING) throw HostError("no such folder", path);
    if (kind != PathKind::FOLDER) throw HostError("not a folder", path);
    handle_->folder = openFolder(path);
    if (handle_->folder == INVALID_HANDLE_VALUE)
        throw HostError("cannot open the folder: " + lastWindowsErrorText(), path);
}

HeldFolder::HeldFolder(const HeldFolder& parent, const std::string& name) : HeldFolder(parent.path_ / fs::u8path(name))
{
}

std::shared_ptr<const HeldFolder> HeldFolder::handedDown(int, const fs::path& path)
{
    throw HostError("no folder is handed down on Windows", path);
}

HeldFolder::~HeldFolder() = default;

bool HeldFolder::isAt(const fs::path& path) const
{
    // The path is looked up anew while the held side comes from the open handle; if either ID is
    // unavailable the answer is false.
    const std::optional<FileId> held = idOfHandle(handle_->folder), there = fileIdOf(path);
    return held && there && *held == *there;
}

fs::path HeldFolder::whereNow() const { return path_; }

} // namespace ploverdane_cli
