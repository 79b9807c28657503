/*
 * Mounts over a temporary folder and takes the mount away again in the destructor.
 */
#include "cli/mount.h"

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace ploverdane_test {

Mount::~Mount()
{
    // MNT_DETACH lets the unmount succeed even while something still has the folder in use.
    if (mounted_) ::umount2(at_.path().c_str(), MNT_DETACH);
}

std::string Mount::tmpfs(const char* options)
{
    if (::mount("tmpfs", at_.path().c_str(), "tmpfs", 0, options) != 0) return std::strerror(errno);
    mounted_ = true;
    return {};
}

std::string Mount::readOnlyBind()
{
    if (::mount(at_.path().c_str(), at_.path().c_str(), nullptr, MS_BIND, nullptr) != 0) return std::strerror(errno);
    mounted_ = true;
    // A new bind mount ignores MS_RDONLY, so making it read-only takes a second call. mounted_ is
    // already set, so a failure here is still undone.
    if (::mount(nullptr, at_.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return std::strerror(errno);
    return {};
}

} // namespace ploverdane_test
