// What a player finds: from the sector of VIDEO_TS.IFO, every address the
// IFO files and their BUP copies hold, followed into the image and checked
// against what lies there.
#pragma once

#include <vector>

#include "image/disc_image.h"
#include "image/image_files.h"
#include "image/image_finding.h"
#include "image/navigation_files.h"

namespace ploverdane_cli {

// Reads nothing but the IFO and BUP files and the first sector of each
// cell. files holds VIDEO_TS.IFO. Sectors in the words count from
// VIDEO_TS.IFO, as the IFO files count them.
std::vector<ImageFinding> walkPlayerView(DiscImage& image, const ImageFiles& files, NavigationFiles& navigation);

} // namespace ploverdane_cli
