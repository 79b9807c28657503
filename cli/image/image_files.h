// Where the image keeps each file of the set that a player can look up.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "image/disc_image.h"

namespace ploverdane_cli {

struct ImageFile {
    uint64_t sector = 0; // the image's own sector number
    uint64_t bytes = 0;

    uint64_t sectors() const { return (bytes + SECTOR_BYTES - 1) / SECTOR_BYTES; }
};

// By name in upper case: "VIDEO_TS.IFO", "VTS_01_1.VOB".
using ImageFiles = std::map<std::string, ImageFile>;

// Every name a player may look up in /VIDEO_TS: VIDEO_TS.IFO, .VOB and
// .BUP, then VTS_nn_0.IFO, VTS_nn_m.VOB (m 0 to 9) and VTS_nn_0.BUP for nn
// 01 to 99.
const std::vector<std::string>& playerFileNames();

// "VTS_03_0.IFO" for title set 3; title set 0 is the Video Manager.
std::string ifoName(unsigned titleSet);
std::string bupName(unsigned titleSet);
// File 0 is the menu VOB, 1 to 9 the title VOB files.
std::string vobName(unsigned titleSet, unsigned file);

} // namespace ploverdane_cli
