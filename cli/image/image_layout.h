// The set's files in an image: where UDF puts them (the ISO 9660 directory's
// places when there is no UDF), checked against the ISO 9660 directory and
// against the image's end.
#pragma once

#include <string>
#include <vector>

#include "image/disc_image.h"
#include "image/image_files.h"
#include "image/udf_files.h"
#include "judge/finding.h"

namespace ploverdane_cli {

struct ImageLayout {
    ImageFiles files;
    bool udf = false;
    std::vector<PlayerFinding> findings; // no UDF; the file systems disagree
    std::vector<std::string> readerMessages;
};

// Throws HostError when the image holds no VIDEO_TS folder in either file
// system, when a file would end past the image's end, or when libdvdread
// takes longer than udfDeadline.
ImageLayout readImageLayout(DiscImage& image, std::chrono::milliseconds udfDeadline = UDF_DEADLINE);

} // namespace ploverdane_cli
