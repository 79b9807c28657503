// Refuses a set that is missing whole files the library could not name:
// a title set that VIDEO_TS.IFO lists but that has no file in the folder,
// and a gap in the numbers of a title set's VOB files. Offered to the
// library as they are, the first would be taken as a title set meant to be
// absent (and a fix would point its titles at nothing), the second as a
// title VOBS of the wrong size.
#pragma once

#include <optional>
#include <string>

#include "folder/title_set_listing.h"
#include "folder/video_ts_folder.h"

namespace ploverdane_cli {

// Throws HostError naming the folder, the title set and the files.
void refuseIncompleteSet(const VideoTsFolder& folder);
// The same with what VIDEO_TS.IFO lists read already; place is where the
// files are looked for: "folder", "image".
void refuseIncompleteSet(const VideoTsFolder& folder, const std::optional<TitleSetListing>& listing,
                         const std::string& place);

} // namespace ploverdane_cli
