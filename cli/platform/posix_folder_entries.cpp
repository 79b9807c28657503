#include "platform/folder_entries.h"

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

#include "base/host_error.h"

namespace ploverdane_cli {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// d_type says it at no cost on most file systems; the rest need a stat.
bool isRegularFile(DIR* dir, const dirent& entry)
{
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat info {};
    return ::fstatat(::dirfd(dir), entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::vector<FolderEntry> listFolder(const std::filesystem::path& folder)
{
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) throw HostError("cannot read the folder: " + systemErrorText(errno), folder);
    std::vector<FolderEntry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        entries.push_back({entry->d_name, isRegularFile(dir.get(), *entry)});
        errno = 0;
    }
    if (errno != 0) throw HostError("cannot read the folder: " + systemErrorText(errno), folder);
    return entries;
}

} // namespace ploverdane_cli
