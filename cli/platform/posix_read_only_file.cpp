/*
 * Opens a file or device for reading only, by path or by name within a held folder, and reads it
 * at given offsets. A failed open does not throw: the constructor records it with the system's
 * error text, and a failed read replaces that text.
 */
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/held_folder.h"
#include "platform/read_only_file.h"

namespace ploverdane_cli {
namespace {

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
// from becoming the controlling one.
constexpr int OPEN_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

} // namespace

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) : handle_(::open(path.c_str(), OPEN_FLAGS))
{
    opened_ = handle_ >= 0;
    if (!opened_) failure_ = systemErrorText(errno);
}

ReadOnlyFile::ReadOnlyFile(const HeldFolder& folder, const std::string& name)
    : handle_(::openat(folder.descriptor(), name.c_str(), OPEN_FLAGS))
{
    opened_ = handle_ >= 0;
    if (!opened_) failure_ = systemErrorText(errno);
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (opened_) ::close(static_cast<int>(handle_));
}

// May return fewer bytes than asked for, and 0 at the end of the file; only an error gives an
// empty result.
std::optional<size_t> ReadOnlyFile::readAt(uint64_t offset, void* buffer, size_t size)
{
    for (;;) {
        const ssize_t got = ::pread(static_cast<int>(handle_), buffer, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<size_t>(got);
        if (errno == EINTR) continue;
        failure_ = systemErrorText(errno);
        return std::nullopt;
    }
}

std::optional<uint64_t> ReadOnlyFile::regularFileSize()
{
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

// The seek moves the descriptor's offset, which does not matter to readAt because pread takes its
// own.
std::optional<uint64_t> ReadOnlyFile::imageSize()
{
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0) return std::nullopt;
    if (S_ISREG(info.st_mode)) return static_cast<uint64_t>(info.st_size);
    if (!S_ISBLK(info.st_mode)) return std::nullopt;
    // A device has no size in its status; its end is where a seek lands.
    const off_t end = ::lseek(static_cast<int>(handle_), 0, SEEK_END);
    if (end < 0) return std::nullopt;
    return static_cast<uint64_t>(end);
}

} // namespace ploverdane_cli
