/*
 * Lists the entries of a folder and answers what a path leads to and how large it is. Both
 * listings hand a directory stream to entriesOf, which closes it on every way out; a null stream
 * must arrive with errno still telling why the open failed. Each name but . and .. goes through
 * entryOf, which takes the type readdir gives and asks kindThroughLink only about links and
 * unknown types. The queries at the end follow symbolic links and answer a failed stat with a
 * value, not an exception.
 */
#include <cerrno>
#include <memory>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/folder_entries.h"
#include "platform/held_folder.h"

namespace ploverdane_cli {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

const char* kindOfType(mode_t type)
{
    if (S_ISDIR(type)) return "a folder";
    if (S_ISFIFO(type)) return "a FIFO";
    if (S_ISCHR(type)) return "a character device";
    if (S_ISBLK(type)) return "a block device";
    if (S_ISSOCK(type)) return "a socket";
    return "a special file";
}

const char* kindOfDirentType(unsigned char type)
{
    switch (type) {
    case DT_DIR: return "a folder";
    case DT_FIFO: return "a FIFO";
    case DT_CHR: return "a character device";
    case DT_BLK: return "a block device";
    case DT_SOCK: return "a socket";
    default: return "a special file";
    }
}

// What a symbolic link (or an entry of unknown type) leads to.
std::string kindThroughLink(DIR* dir, const dirent& entry, FolderEntry& found)
{
    struct stat info {};
    // An unknown type may itself be a link, which only a stat that does not follow links can show;
    // the next stat follows it and describes the target.
    if (entry.d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
        found.link = S_ISLNK(info.st_mode);
    if (::fstatat(::dirfd(dir), entry.d_name, &info, 0) == 0) {
        found.regularFile = S_ISREG(info.st_mode);
        found.folder = S_ISDIR(info.st_mode);
        // An empty kind goes with a regular file, reached directly or through a link; a link to a
        // folder gives "a symbolic link to a folder", with folder set.
        if (found.regularFile) return {};
        return entry.d_type == DT_LNK ? std::string("a symbolic link to ") + kindOfType(info.st_mode)
                                      : kindOfType(info.st_mode);
    }
    if (errno == ELOOP) return "a symbolic link in a loop";
    if (errno == ENOENT) return "a symbolic link that leads nowhere";
    return "unreadable (" + systemErrorText(errno) + ")";
}

// d_type says it at no cost on most file systems; the rest need a stat.
FolderEntry entryOf(DIR* dir, const dirent& entry)
{
    FolderEntry result{entry.d_name, entry.d_type == DT_REG, {}, entry.d_type == DT_DIR, entry.d_type == DT_LNK};
    if (entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN) result.kind = kindThroughLink(dir, entry, result);
    else if (!result.regularFile) result.kind = kindOfDirentType(entry.d_type);
    return result;
}

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

namespace {

std::vector<FolderEntry> entriesOf(DIR* opened, const std::filesystem::path& folder)
{
    const std::unique_ptr<DIR, DirCloser> dir(opened);
    if (!dir) throw HostError("cannot read the folder: " + systemErrorText(errno), folder);
    std::vector<FolderEntry> entries;
    // readdir returns null both at the end and on an error, so errno must be 0 before each call to
    // tell them apart. A failed stat in entryOf can leave it set, hence the second reset after
    // each entry.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!isDotOrDotDot(entry->d_name)) entries.push_back(entryOf(dir.get(), *entry));
        errno = 0;
    }
    if (errno != 0) throw HostError("cannot read the folder: " + systemErrorText(errno), folder);
    return entries;
}

} // namespace

std::vector<FolderEntry> listFolder(const std::filesystem::path& folder)
{
    return entriesOf(::opendir(folder.c_str()), folder);
}

// A descriptor of its own, opened through the one held: readdir moves the
// offset, which a dup would share.
std::vector<FolderEntry> listFolder(const HeldFolder& folder)
{
    const int fd = ::openat(folder.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (fd >= 0 && dir == nullptr) {
        // fdopendir owns fd only when it succeeds, so a failure leaves it to be closed here, and
        // close could overwrite the errno that entriesOf reports.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return entriesOf(dir, folder.path());
}

PathKind pathKind(const std::filesystem::path& path)
{
    struct stat info {};
    // Any failure counts as NOTHING, a link that leads nowhere and a parent folder that may not be
    // searched included.
    if (::stat(path.c_str(), &info) != 0) return PathKind::NOTHING;
    return S_ISDIR(info.st_mode) ? PathKind::FOLDER : PathKind::OTHER;
}

namespace {

std::optional<uint64_t> sizeIn(const struct stat& info)
{
    // What st_size says of a folder is not the size of its contents, so it gets no size; an empty
    // file gives 0.
    if (S_ISDIR(info.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

} // namespace

std::optional<uint64_t> fileSizeOf(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return sizeIn(info);
}

std::optional<uint64_t> fileSizeIn(const HeldFolder& folder, const std::string& name)
{
    struct stat info {};
    if (::fstatat(folder.descriptor(), name.c_str(), &info, 0) != 0) return std::nullopt;
    return sizeIn(info);
}

} // namespace ploverdane_cli
