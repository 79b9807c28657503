/*
 * Puts a tmpfs or a read-only bind on place_ and lazily detaches it on destruction.
 */
#include "cli/mount.h"

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace ploverdane_test {

Mount::~Mount()
{
    if (mounted_) ::umount2(place_.c_str(), MNT_DETACH);
}

std::string Mount::tmpfs(const char* options)
{
    if (::mount("tmpfs", place_.c_str(), "tmpfs", 0, options) != 0) return std::strerror(errno);
    mounted_ = true;
    return {};
}

std::string Mount::readOnlyBind()
{
    if (::mount(place_.c_str(), place_.c_str(), nullptr, MS_BIND, nullptr) != 0) return std::strerror(errno);
    mounted_ = true;
    // Linux ignores MS_RDONLY on the first bind, so a remount applies it; mounted_ is already set,
    // so a failed remount is undone too.
    if (::mount(nullptr, place_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return std::strerror(errno);
    return {};
}

} // namespace ploverdane_test
