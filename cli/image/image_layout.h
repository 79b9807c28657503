// The set's files in an image: where UDF puts them (the ISO 9660 directory's
// places when there is no UDF), checked against the ISO 9660 directory and
// against the image's end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/disc_image.h"
#include "image/image_files.h"
#include "image/iso9660_files.h"
#include "image/udf_files.h"
#include "judge/finding.h"

namespace ploverdane_cli {

struct ImageLayout {
    ImageFiles files;
    bool udf = false;
    std::vector<PlayerFinding> findings; // no UDF; the file systems disagree
    std::vector<std::string> readerMessages;
};

// The layout being read: the ISO 9660 directory at once, UDF by libdvdread
// in its child while the command goes on.
class ImageLayoutReading {
public:
    // Throws HostError when the ISO 9660 volume is larger than the image,
    // or when libdvdread's child cannot be started.
    explicit ImageLayoutReading(DiscImage& image, std::chrono::milliseconds udfDeadline = UDF_DEADLINE);

    // Where the ISO 9660 directory puts each file a player looks up, if the
    // image has such a directory: the layout's own places whenever UDF
    // agrees with it, as it does on an image of any DVD-Video image maker.
    std::optional<ImageFiles> iso9660Places() const;

    // Waits for libdvdread. Throws HostError when the image holds no
    // VIDEO_TS folder in either file system, when a file would end past the
    // image's end, or when libdvdread takes longer than udfDeadline. Asked once.
    ImageLayout finish();

private:
    DiscImage& image_;
    std::optional<Iso9660Volume> volume_;
    UdfReading udf_;
};

// The same, waited for at once.
ImageLayout readImageLayout(DiscImage& image, std::chrono::milliseconds udfDeadline = UDF_DEADLINE);

} // namespace ploverdane_cli
