// What VIDEO_TS.IFO lists: how many title sets the set has, and which title
// set each title plays from. The host reads these few fields itself, for its
// own checks and messages, before the library's run reads them again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "folder/video_ts_folder.h"

namespace ploverdane_cli {

struct TitleSetListing {
    unsigned titleSetCount = 0; // VTS_Ns, its low 8 bits, as the library takes it
    // The title set (VTSN) of title i at index i - 1; none when the title
    // search pointer table cannot be read.
    std::optional<std::vector<uint8_t>> titleSetOfTitle;

    // The numbers of the titles that play from title set t, in order (none
    // when the table cannot be read).
    std::vector<unsigned> titlesOf(unsigned titleSet) const;
};

// None when the file cannot be read or is not a Video Manager IFO: the
// library's run then says what is wrong with it. The file is untrusted:
// every read is bounded by its size.
std::optional<TitleSetListing> readTitleSetListing(const std::filesystem::path& vmgIfo);
// The same of a Video Manager IFO's bytes, as a disc image holds them.
std::optional<TitleSetListing> titleSetListingOf(const std::vector<uint8_t>& vmgIfo);

// The title set of each title, as the folder's VIDEO_TS.IFO lists them;
// none when it cannot be read.
std::optional<std::vector<uint8_t>> titleSetsOfTitles(const VideoTsFolder& folder);

} // namespace ploverdane_cli
