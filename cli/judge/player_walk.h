// What a player finds: from the sector of VIDEO_TS.IFO, every address the
// IFO files and their BUP copies hold, followed through the model and
// checked against what lies there.
#pragma once

#include <vector>

#include "judge/finding.h"
#include "judge/set_model.h"

namespace ploverdane_cli {

// Reads nothing but the IFO and BUP files and the first sector of each
// cell. Sectors in the words count from VIDEO_TS.IFO, as the IFO files
// count them. Throws HostError when the source cannot be read.
std::vector<PlayerFinding> walkPlayerView(const SetModel& model);

} // namespace ploverdane_cli
