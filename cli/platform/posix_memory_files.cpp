#include <cerrno>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/held_folder.h"
#include "platform/memory_files.h"
#include "platform/posix_descriptor.h"

namespace ploverdane_cli {
namespace {

// The library opens each file by name: its descriptor's name in /proc,
// relative to that folder as the working folder.
constexpr const char* OPEN_FILES = "/proc/self/fd";

// A set of 99 title sets has some 1,400 files, more than the usual soft
// limit of open descriptors: the hard limit is the one that counts.
bool raisedDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

int newMemoryFile()
{
    int fd = ::memfd_create("ploverdane-set-file", MFD_CLOEXEC);
    if (fd < 0 && errno == EMFILE && raisedDescriptorLimit()) fd = ::memfd_create("ploverdane-set-file", MFD_CLOEXEC);
    if (fd < 0) throw HostError("cannot keep the image's set files in memory: " + systemErrorText(errno));
    return fd;
}

void writeAt(int fd, const MemoryFiles::Part& part)
{
    for (uint64_t done = 0; done < part.size;) {
        const ssize_t written = ::pwrite(fd, part.bytes + done, static_cast<size_t>(part.size - done),
                                         static_cast<off_t>(part.offset + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw HostError("cannot keep the image's set files in memory: " + systemErrorText(errno));
        done += static_cast<uint64_t>(written);
    }
}

} // namespace

struct MemoryFiles::Store {
    std::unique_ptr<HeldFolder> openFiles;
    std::vector<Descriptor> files;
    std::map<std::string, int> byName;

    std::string named(int fd);
};

MemoryFiles::MemoryFiles() : store_(std::make_unique<Store>())
{
    try {
        store_->openFiles = std::make_unique<HeldFolder>(OPEN_FILES);
    } catch (const HostError& failure) {
        throw HostError(std::string("cannot open files kept in memory: ") + failure.what() + " (is /proc mounted?)",
                        OPEN_FILES);
    }
}

const HeldFolder* MemoryFiles::runFolder() const { return store_->openFiles.get(); }

MemoryFiles::~MemoryFiles() = default;

std::string MemoryFiles::add(uint64_t size, const std::vector<Part>& parts)
{
    store_->files.emplace_back(newMemoryFile());
    const int fd = store_->files.back().get();
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        throw HostError("cannot keep the image's set files in memory: " + systemErrorText(errno));
    for (const Part& part : parts) writeAt(fd, part);
    return store_->named(fd);
}

std::string MemoryFiles::Store::named(int fd)
{
    std::string name = "./" + std::to_string(fd);
    byName[name] = fd;
    return name;
}

// One descriptor more of the same file in memory, opened anew by its name:
// nothing written twice.
std::string MemoryFiles::addSame(const std::string& name, uint64_t size, const std::vector<Part>& parts)
{
    const auto known = store_->byName.find(name);
    if (known == store_->byName.end()) return add(size, parts);
    int fd = ::fcntl(known->second, F_DUPFD_CLOEXEC, 0);
    if (fd < 0 && errno == EMFILE && raisedDescriptorLimit()) fd = ::fcntl(known->second, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw HostError("cannot keep the image's set files in memory: " + systemErrorText(errno));
    store_->files.emplace_back(fd);
    return store_->named(fd);
}

} // namespace ploverdane_cli
