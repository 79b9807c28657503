/*
 * Compares two files block by block at equal offsets and stops at the first block that differs in
 * length or bytes.
 */
#include "same_content.h"

#include <array>
#include <cstring>

#include "host_error.h"
#include "platform/read_only_file.h"

namespace ploverdane_cli {
namespace {

constexpr size_t BLOCK_BYTES = 16 * 1024;

// Fills as much of block as the file still has from offset on; 0 at its end.
size_t readBlock(ReadOnlyFile& file, uint64_t offset, const std::filesystem::path& path,
                 std::array<char, BLOCK_BYTES>& block)
{
    size_t filled = 0;
    // A read may return fewer bytes than asked for. Reading on until the block is full or the file
    // ends means that gotA and gotB differ only when the files' lengths do.
    while (filled < block.size()) {
        const std::optional<size_t> got = file.readAt(offset + filled, block.data() + filled, block.size() - filled);
        if (!got) throw HostError("cannot read the file: " + file.failure(), path);
        if (*got == 0) break;
        filled += *got;
    }
    return filled;
}

void checkOpened(const ReadOnlyFile& file, const std::filesystem::path& path)
{
    if (!file) throw HostError("cannot open the file: " + file.failure(), path);
}

} // namespace

bool sameContent(const std::filesystem::path& file, const std::filesystem::path& copy)
{
    ReadOnlyFile a(file);
    checkOpened(a, file);
    ReadOnlyFile b(copy);
    checkOpened(b, copy);
    std::array<char, BLOCK_BYTES> blockA{}, blockB{};
    for (uint64_t offset = 0;; offset += BLOCK_BYTES) {
        const size_t gotA = readBlock(a, offset, file, blockA), gotB = readBlock(b, offset, copy, blockB);
        if (gotA != gotB || std::memcmp(blockA.data(), blockB.data(), gotA) != 0) return false;
        // Both files ended together. Two equal files of 16384 bytes need a second round, which
        // reads 0 from each.
        if (gotA == 0) return true;
    }
}

} // namespace ploverdane_cli
