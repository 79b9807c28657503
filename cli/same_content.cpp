#include "same_content.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "descriptor.h"
#include "host_error.h"

namespace ploverdane_cli {
namespace {

constexpr size_t BLOCK_BYTES = 16 * 1024;

// Fills as much of block as the file still has; 0 at its end.
size_t readBlock(const Descriptor& fd, const std::filesystem::path& path, std::array<char, BLOCK_BYTES>& block)
{
    size_t filled = 0;
    while (filled < block.size()) {
        const ssize_t got = ::read(fd.get(), block.data() + filled, block.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw HostError("cannot read the file: " + systemErrorText(errno), path);
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    return filled;
}

void checkOpened(const Descriptor& fd, const std::filesystem::path& path)
{
    if (!fd) throw HostError("cannot open the file: " + systemErrorText(errno), path);
}

} // namespace

bool sameContent(const std::filesystem::path& file, const std::filesystem::path& copy)
{
    const Descriptor a(file, O_RDONLY);
    checkOpened(a, file);
    const Descriptor b(copy, O_RDONLY);
    checkOpened(b, copy);
    std::array<char, BLOCK_BYTES> blockA{}, blockB{};
    for (;;) {
        const size_t gotA = readBlock(a, file, blockA), gotB = readBlock(b, copy, blockB);
        if (gotA != gotB || std::memcmp(blockA.data(), blockB.data(), gotA) != 0) return false;
        if (gotA == 0) return true;
    }
}

} // namespace ploverdane_cli
