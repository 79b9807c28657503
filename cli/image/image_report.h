// What check says of a disc image: the set as the library reads the
// image's files, for information, then what a player finds, which decides.
#pragma once

#include <filesystem>
#include <vector>

#include "base/commands.h"
#include "image/image_finding.h"
#include "screen/command_report.h"

namespace ploverdane_cli {

void showImageCheck(const CommandOptions& options, const std::filesystem::path& image, const CheckedRun& run,
                    const std::vector<ImageFinding>& findings);

// The detail of a failed library run on an image's set.
constexpr const char* PLAYER_VIEW_NOT_WALKED = "the player's view was not walked";

} // namespace ploverdane_cli
