// Where the image keeps each file of the set that a player can look up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "image/disc_image.h"
#include "judge/set_model.h"

namespace ploverdane_cli {

// Where UDF (or the ISO 9660 directory) puts each file: the judge's model.
using ImageFile = FilePlace;
using ImageFiles = FilePlaces;

// Every name a player may look up in /VIDEO_TS: VIDEO_TS.IFO, .VOB and
// .BUP, then VTS_nn_0.IFO, VTS_nn_m.VOB (m 0 to 9) and VTS_nn_0.BUP for nn
// 01 to 99.
const std::vector<std::string>& playerFileNames();
// Whether name is one of them.
bool isPlayerFileName(std::string_view name);

} // namespace ploverdane_cli
