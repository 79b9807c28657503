/*
 * Ties a POSIX descriptor to an object's lifetime: opened close-on-exec, closed on destruction if
 * opening succeeded.
 */
#include "descriptor.h"

#include <fcntl.h>
#include <unistd.h>

namespace ploverdane_cli {

Descriptor::Descriptor(const std::filesystem::path& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {}

Descriptor::~Descriptor()
{
    if (fd_ >= 0) ::close(fd_);
}

} // namespace ploverdane_cli
