// image/: a disc image or a disc as a player reads it: its file systems,
// the set's files served to the library from memory, the model the judge
// walks.
// A disc image or a disc, opened for reading only, read in whole sectors
// with 64-bit offsets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "judge/set_model.h"
#include "platform/read_only_file.h"

namespace ploverdane_cli {

// Whether path names a disc image or (on Linux) a disc rather than a folder.
bool isDiscImage(const std::filesystem::path& path);

class DiscImage {
public:
    // Throws HostError when it cannot be opened or is neither a file nor a
    // block device.
    explicit DiscImage(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    // Whole sectors only: a partial last sector holds nothing a player reads.
    uint64_t sectorCount() const { return sectors_; }

    // count sectors from first; throws HostError when they lie past the end
    // or cannot be read.
    SectorBytes read(uint64_t first, uint64_t count);
    // Reads bytes at a byte offset; the same failures.
    SectorBytes readBytes(uint64_t offset, uint64_t size);

private:
    std::filesystem::path path_;
    ReadOnlyFile file_;
    uint64_t sectors_ = 0;
};

} // namespace ploverdane_cli
