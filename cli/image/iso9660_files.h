// The VIDEO_TS folder as the image's ISO 9660 directory records it: a few
// bounded reads of the primary volume descriptor and two directories.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "image/disc_image.h"

namespace ploverdane_cli {

struct Iso9660Extent {
    uint32_t sector;
    uint32_t bytes;
};

// Each file by its upper-case name without the version (";1"), in as many
// extents as the directory gives it.
using Iso9660Files = std::map<std::string, std::vector<Iso9660Extent>>;

struct Iso9660Volume {
    uint32_t sectors = 0;                // the volume's size as its descriptor gives it
    std::optional<Iso9660Files> videoTs; // none without a VIDEO_TS folder
};

// None when the image has no ISO 9660 volume. Records that cannot be read
// end the listing where they start; so does the image's end.
std::optional<Iso9660Volume> readIso9660Volume(DiscImage& image);

} // namespace ploverdane_cli
