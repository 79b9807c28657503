#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/posix_descriptor.h"
#include "platform/replace_check.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

// The inode attribute flags (chattr), or 0 where the file system keeps
// none or the file cannot be opened to ask.
int attributeFlagsOf(const fs::path& path)
{
    const Descriptor fd(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return 0;
    return flags;
}

void refuseFlags(int flags, const fs::path& path, const char* what)
{
    if (flags & FS_IMMUTABLE_FL) refuseReplacing(std::string(what) + " is immutable (chattr +i)", path);
    if (flags & FS_APPEND_FL) refuseReplacing(std::string(what) + " is append-only (chattr +a)", path);
}

void checkAttributes(const fs::path& path, const char* what) { refuseFlags(attributeFlagsOf(path), path, what); }

constexpr uint64_t ASKED_ATTRIBUTES = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;

// What one statx tells of a name (not following a symbolic link): its type,
// owner and, where the file system reports them, the immutable and
// append-only flags. Asking statx saves opening every file for the ioctl.
struct NameInfo {
    mode_t mode = 0;
    uid_t owner = 0;
    std::optional<int> flags; // FS_*_FL; nothing where statx does not say
};

std::optional<NameInfo> nameInfoOf(const fs::path& name)
{
    struct statx info {};
    if (::statx(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_UID, &info) == 0) {
        NameInfo result{info.stx_mode, info.stx_uid, std::nullopt};
        if ((info.stx_attributes_mask & ASKED_ATTRIBUTES) == ASKED_ATTRIBUTES)
            result.flags = ((info.stx_attributes & STATX_ATTR_IMMUTABLE) ? FS_IMMUTABLE_FL : 0) |
                ((info.stx_attributes & STATX_ATTR_APPEND) ? FS_APPEND_FL : 0);
        return result;
    }
    if (errno != ENOSYS) return std::nullopt;
    // A kernel (or sandbox) without statx.
    struct stat old {};
    if (::lstat(name.c_str(), &old) != 0) return std::nullopt;
    return NameInfo{old.st_mode, old.st_uid, std::nullopt};
}

// The flags first: write access to an immutable folder is refused as
// EPERM, which says less.
void checkFolder(const fs::path& folder)
{
    checkAttributes(folder, "the folder");
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        refuseReplacingIn(systemErrorText(error), folder);
    }
}

// In a sticky folder (mode 1777, like /tmp) only the owner of a file or of
// the folder may rename or remove it.
bool stickyRuleForbids(const struct stat& folder, uid_t fileOwner, uid_t me)
{
    return (folder.st_mode & S_ISVTX) && me != 0 && fileOwner != me && folder.st_uid != me;
}

} // namespace

void checkReplaceable(const fs::path& folder, const std::vector<fs::path>& names)
{
    checkFolder(folder);
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0)
        throw HostError("cannot read the folder: " + systemErrorText(errno), folder);
    const uid_t me = ::geteuid();
    for (const fs::path& name : names) {
        const std::optional<NameInfo> info = nameInfoOf(name);
        if (!info) continue;
        if (S_ISDIR(info->mode)) refuseReplacing("it is a folder", name);
        if (stickyRuleForbids(folderInfo, info->owner, me))
            refuseReplacing("the folder is sticky (like /tmp) and the file belongs to another user", name);
        if (S_ISREG(info->mode)) refuseFlags(info->flags ? *info->flags : attributeFlagsOf(name), name, "the file");
    }
}

bool heldWithoutSharing(const fs::path&) { return false; }

} // namespace ploverdane_cli
