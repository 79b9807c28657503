/*
 * Looks up each name to be replaced among the links the scan recorded, and must run before the
 * commit renames anything over them.
 */
#include "folder/replaced_links.h"

#include <algorithm>

#include "base/host_error.h"

namespace ploverdane_cli {

void refuseLinksToReplace(const VideoTsFolder& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (std::find(folder.links.begin(), folder.links.end(), name) != folder.links.end())
            throw HostError(name + " is a symbolic link: put the file itself in its place", folder.dir);
}

} // namespace ploverdane_cli
