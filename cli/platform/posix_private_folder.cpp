#include "platform/private_folder.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/stop_signals.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

// $TMPDIR when set; otherwise the RAM disk where there is one: the folder
// holds copies of a few IFO and BUP files and sparse files, and making a
// thousand files costs far less there than on a journalled disk.
fs::path temporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] == '/') return tmp;
    std::error_code error;
    if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    return "/tmp";
}

// "$TMPDIR (/x)" when the variable chose the folder, else the folder itself.
std::string inWords(const fs::path& folder)
{
    const char* variable = std::getenv("TMPDIR");
    if (variable != nullptr && fs::path(variable) == folder) return "$TMPDIR (" + folder.string() + ")";
    return folder.string();
}

// A failure that is the temporary folder's (full, read-only) names that
// folder, not the file: the image itself is never written.
[[noreturn]] void fail(const std::string& what, int error, const fs::path& file)
{
    const fs::path temporary = file.parent_path().parent_path();
    if (error == ENOSPC || error == EDQUOT)
        throw HostError("cannot copy the image's files into a private folder: no space left in " + inWords(temporary));
    if (error == EROFS)
        throw HostError("cannot copy the image's files into a private folder: " + inWords(temporary) +
                        " is on a read-only file system");
    throw HostError(what + ": " + systemErrorText(error), file);
}

// Closes the descriptor of a file just created.
class CreatedFile {
public:
    explicit CreatedFile(int fd) : fd_(fd) {}
    ~CreatedFile() { ::close(fd_); }
    CreatedFile(const CreatedFile&) = delete;
    CreatedFile& operator=(const CreatedFile&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

void writeAt(int fd, const PrivateFolder::Part& part, const fs::path& file)
{
    uint64_t done = 0;
    while (done < part.size) {
        const ssize_t written = ::pwrite(fd, part.bytes + done, static_cast<size_t>(part.size - done),
                                         static_cast<off_t>(part.offset + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) fail("cannot write", written == 0 ? ENOSPC : errno, file);
        done += static_cast<uint64_t>(written);
    }
}

} // namespace

PrivateFolder::PrivateFolder()
{
    const fs::path temporary = temporaryFolder();
    std::string pattern = (temporary / "ploverdane-XXXXXX").string();
    const StopSignalsHeld held;
    // mkdtemp makes the folder with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw HostError("cannot make a private folder in " + inWords(temporary) + ": " + systemErrorText(errno));
    path_ = pattern;
    removeFolderOnStop(path_);
}

PrivateFolder::~PrivateFolder()
{
    for (const fs::path& file : files_) ::unlink(file.c_str());
    ::rmdir(path_.c_str());
    forgetFolderOnStop(path_);
}

intptr_t PrivateFolder::created(const std::string& name)
{
    // The stop signals' handler empties the whole folder.
    const fs::path file = path_ / name;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot create", errno, file);
    files_.push_back(file);
    return fd;
}

void PrivateFolder::makeSparseFile(const std::string& name, uint64_t size, const std::vector<Part>& parts)
{
    const CreatedFile fd(static_cast<int>(created(name)));
    if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
        fail("cannot set the size", errno, files_.back());
    for (const Part& part : parts) writeAt(fd.get(), part, files_.back());
}

} // namespace ploverdane_cli
