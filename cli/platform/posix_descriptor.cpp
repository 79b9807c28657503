/*
 * Opens, moves and closes descriptors so that each has one owner at a time, with -1 standing for
 * none.
 */
#include "platform/posix_descriptor.h"

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace ploverdane_cli {

Descriptor::Descriptor(const std::filesystem::path& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {}

Descriptor::Descriptor(const Descriptor& folder, const char* name, int flags, unsigned mode)
    : fd_(::openat(folder.fd_, name, flags | O_CLOEXEC, static_cast<mode_t>(mode)))
{
}

Descriptor::~Descriptor()
{
    if (fd_ >= 0) ::close(fd_);
}

// The source is left at -1, so its destructor closes nothing.
Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other) {
        // Without this the descriptor held so far would leak.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

} // namespace ploverdane_cli
