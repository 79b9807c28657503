// The IFO and BUP files of the image, each read once for the library's run
// on the set and for the player's walk, and only in the sectors either of
// them reads: the first (VMGI_MAT / VTSI_MAT) with the one after it, and
// those of the tables the judge's walk follows (navigation_fields.h),
// neighbours in one read. The rest of a file reads as zeros, as it does
// from the file in memory the library runs on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/disc_image.h"
#include "image/image_files.h"

namespace ploverdane_cli {

struct NavigationFile {
    SectorBytes bytes; // the whole file, zeros where it was not read
    // The byte ranges read, as offset and length.
    std::vector<std::pair<uint64_t, uint64_t>> read;
};

class NavigationFiles {
public:
    NavigationFiles(DiscImage& image, const ImageFiles& files) : image_(image), files_(files) {}

    // Throws HostError when the file is not in the image, too large for an
    // IFO file, or cannot be read.
    const NavigationFile& fileOf(const std::string& name);
    const SectorBytes& bytesOf(const std::string& name) { return fileOf(name).bytes; }

private:
    void readRange(NavigationFile& file, uint64_t start, uint64_t offset, uint64_t size);
    void readTables(NavigationFile& file, uint64_t start, const std::vector<size_t>& sectorFields);

    DiscImage& image_;
    const ImageFiles& files_;
    std::map<std::string, NavigationFile> read_;
};

} // namespace ploverdane_cli
