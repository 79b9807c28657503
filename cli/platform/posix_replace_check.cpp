#include "replace_check.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix_descriptor.h"
#include "host_error.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

const std::string NOTHING_CHANGED = "; nothing was changed";

[[noreturn]] void refuse(const std::string& why, const fs::path& name)
{
    throw HostError("cannot be replaced: " + why + NOTHING_CHANGED, name);
}

// The inode attribute flags (chattr), or 0 where the file system keeps
// none or the file cannot be opened to ask.
int attributeFlagsOf(const fs::path& path)
{
    const Descriptor fd(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return 0;
    return flags;
}

void checkAttributes(const fs::path& path, const char* what)
{
    const int flags = attributeFlagsOf(path);
    if (flags & FS_IMMUTABLE_FL) refuse(std::string(what) + " is immutable (chattr +i)", path);
    if (flags & FS_APPEND_FL) refuse(std::string(what) + " is append-only (chattr +a)", path);
}

void checkFolder(const fs::path& folder)
{
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        throw HostError("cannot replace files in this folder: " + systemErrorText(error) + NOTHING_CHANGED, folder);
    }
    checkAttributes(folder, "the folder");
}

// In a sticky folder (mode 1777, like /tmp) only the owner of a file or of
// the folder may rename or remove it.
bool stickyRuleForbids(const struct stat& folder, const struct stat& file)
{
    const uid_t me = ::geteuid();
    return (folder.st_mode & S_ISVTX) && me != 0 && file.st_uid != me && folder.st_uid != me;
}

} // namespace

void checkReplaceable(const fs::path& folder, const std::vector<fs::path>& names)
{
    checkFolder(folder);
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0) throw HostError("cannot read the folder: " + systemErrorText(errno), folder);
    for (const fs::path& name : names) {
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) refuse("it is a folder", name);
        if (stickyRuleForbids(folderInfo, info))
            refuse("the folder is sticky (like /tmp) and the file belongs to another user", name);
        if (S_ISREG(info.st_mode)) checkAttributes(name, "the file");
    }
}

} // namespace ploverdane_cli
