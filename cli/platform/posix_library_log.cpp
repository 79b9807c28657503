#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/library_log.h"
#include "platform/posix_removed_on_stop.h"
#include "platform/run_files.h"
#include "platform/stop_signals.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

constexpr const char* LOG_VARIABLE = "PLOVERDANE_LOG";
const std::string NAME_PREFIX = "ploverdane-log-";

// Whole: the library opens its report by this name, and a check runs the
// library inside the set's folder (working_folder.h).
fs::path temporaryFolder()
{
    std::error_code error;
    const fs::path dir = fs::temp_directory_path(error);
    if (error) return fs::path("/tmp");
    const fs::path whole = fs::absolute(dir, error);
    return error ? dir : whole;
}

// "$TMPDIR (/tmp/x)" when the variable chose it, else the folder itself.
std::string folderInWords(const fs::path& folder)
{
    const char* variable = std::getenv("TMPDIR");
    std::error_code error;
    if (variable != nullptr && fs::absolute(variable, error) == folder) return "$TMPDIR (" + folder.string() + ")";
    return folder.string();
}

// The causes that are the folder's, not the file's, in words that name it.
std::optional<std::string> folderProblem(int error, const fs::path& folder)
{
    if (error == ENOSPC || error == EDQUOT) return "no space left in " + folderInWords(folder);
    if (error == EROFS) return folderInWords(folder) + " is on a read-only file system";
    return std::nullopt;
}

[[noreturn]] void failToCreate(int error, const fs::path& folder)
{
    if (const auto problem = folderProblem(error, folder))
        throw HostError("cannot create a file for the library's report: " + *problem);
    throw HostError("cannot create a file for the library's report: " + systemErrorText(error), folder);
}

// A file without a name; the library opens it again through /proc, which
// reaches the very file. -1 where the file system or the system lacks either.
int createUnnamed(const fs::path& folder, std::string& path)
{
    // O_EXCL: it can never be given a name either.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return -1;
        failToCreate(errno, folder);
    }
    path = "/proc/self/fd/" + std::to_string(fd);
    if (::access(path.c_str(), W_OK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// "ploverdane-log-<pid>-XXXXXX": the process id tells a later run whose it is.
unsigned long processOfName(const std::string& name)
{
    if (name.compare(0, NAME_PREFIX.size(), NAME_PREFIX) != 0) return 0;
    const char* digits = name.c_str() + NAME_PREFIX.size();
    char* end = nullptr;
    const unsigned long id = std::strtoul(digits, &end, 10);
    return end != digits && *end == '-' ? id : 0;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The named reports of this user's runs that no longer exist, left by a
// SIGKILL or a crash. This run has made none yet, so one with its own
// process id is from an earlier process that had the same id.
void removeLeftoverLogs(const fs::path& folder)
{
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const unsigned long id = processOfName(entry->d_name);
        if (id == 0 || (id != currentProcessId() && !processIsGone(id))) continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
    }
}

// Created with O_EXCL and mode 0600, and removed if a signal stops the run.
int createNamed(const fs::path& folder, std::string& path)
{
    removeLeftoverLogs(folder);
    path = (folder / (NAME_PREFIX + std::to_string(currentProcessId()) + "-XXXXXX")).string();
    const int fd = createRemovedOnStop(path);
    if (fd < 0) failToCreate(errno, folder);
    return fd;
}

} // namespace

LibraryLog::LibraryLog() : handle_(-1)
{
    const fs::path folder = temporaryFolder();
    int fd = createUnnamed(folder, path_);
    named_ = fd < 0;
    if (named_) fd = createNamed(folder, path_);
    handle_ = fd;
    if (const char* value = std::getenv(LOG_VARIABLE)) previous_ = value;
    ::setenv(LOG_VARIABLE, path_.c_str(), 1);
}

LibraryLog::~LibraryLog()
{
    if (previous_) ::setenv(LOG_VARIABLE, previous_->c_str(), 1);
    else ::unsetenv(LOG_VARIABLE);
    if (named_) {
        ::unlink(path_.c_str());
        forgetOnStop(path_);
    }
    ::close(static_cast<int>(handle_));
}

// Read straight into the text, in room for the size the file has now: a
// report of a hundred title sets is some 220 KB.
std::string LibraryLog::text() const
{
    const auto tooLarge = [this] {
        return HostError("the library's report of the run is larger than " + std::to_string(MAX_BYTES >> 20) +
                             " MiB; it was not read",
                         path_);
    };
    const int fd = static_cast<int>(handle_);
    struct stat info {};
    const size_t expected = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    if (expected > MAX_BYTES) throw tooLarge();
    std::string text(expected + 1, '\0');
    size_t held = 0;
    for (;;) {
        if (held == text.size()) text.resize(std::min(text.size() * 2, MAX_BYTES + 1));
        const ssize_t got = ::pread(fd, &text[held], text.size() - held, static_cast<off_t>(held));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw HostError("cannot read the library's report: " + systemErrorText(errno), path_);
        if (got == 0) break;
        held += static_cast<size_t>(got);
        if (held > MAX_BYTES) throw tooLarge();
    }
    text.resize(held);
    return text;
}

// Asks the file system itself: a block of the size the library's stream
// writes, put after the end and taken back.
std::optional<std::string> LibraryLog::whyWritesFail() const
{
    const int fd = static_cast<int>(handle_);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    const std::vector<char> block(static_cast<size_t>(info.st_blksize > 0 ? info.st_blksize : 4096), '\0');
    int error = 0;
    for (size_t done = 0; done < block.size() && error == 0;) {
        const ssize_t written = ::pwrite(fd, block.data() + done, block.size() - done, info.st_size + done);
        if (written > 0) done += static_cast<size_t>(written);
        else if (written == 0) error = ENOSPC;
        else if (errno != EINTR) error = errno;
    }
    if (::ftruncate(fd, info.st_size) != 0) return std::nullopt;
    return error != 0 ? folderProblem(error, temporaryFolder()) : std::nullopt;
}

} // namespace ploverdane_cli
