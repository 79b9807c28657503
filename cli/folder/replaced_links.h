// A fix replaces an IFO or BUP file by renaming its copy over the name, so
// a symbolic link in that place would be replaced by a file, not written
// through, and the file it leads to would keep the old content: such a file
// is refused, by check and fix alike, once the run shows that a fix would
// replace it. A link to a VOB file, which a fix never replaces, is the file
// it leads to.
#pragma once

#include <string>
#include <vector>

#include "folder/video_ts_folder.h"

namespace ploverdane_cli {

// Throws HostError naming the first of names that is a symbolic link.
void refuseLinksToReplace(const VideoTsFolder& folder, const std::vector<std::string>& names);

} // namespace ploverdane_cli
