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
        if (written <= 0) throw HostError("cannot write: " + systemErrorText(errno), file);
        done += static_cast<uint64_t>(written);
    }
}

} // namespace

PrivateFolder::PrivateFolder()
{
    std::string pattern = (temporaryFolder() / "ploverdane-XXXXXX").string();
    const StopSignalsHeld held;
    // mkdtemp makes the folder with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw HostError("cannot make a private folder: " + systemErrorText(errno), temporaryFolder());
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
    if (fd < 0) throw HostError("cannot create: " + systemErrorText(errno), file);
    files_.push_back(file);
    return fd;
}

void PrivateFolder::makeSparseFile(const std::string& name, uint64_t size, const std::vector<Part>& parts)
{
    const CreatedFile fd(static_cast<int>(created(name)));
    if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
        throw HostError("cannot set the size: " + systemErrorText(errno), files_.back());
    for (const Part& part : parts) writeAt(fd.get(), part, files_.back());
}

} // namespace ploverdane_cli
