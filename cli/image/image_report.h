// What check says of a disc image: the set as the library reads the
// image's files, for information, then what the judge's walk finds, which
// decides.
#pragma once

#include <filesystem>
#include <vector>

#include "base/command_options.h"
#include "judge/bup_agreement.h"
#include "judge/finding.h"
#include "judge/verdict.h"
#include "screen/command_report.h"

namespace ploverdane_cli {

// What the judge found of the image: every finding (the file systems', then
// the walk's), its verdict, and the BUP files that are no copies.
struct ImageJudgement {
    std::vector<PlayerFinding> findings;
    Verdict verdict = Verdict::PLAYS;
    std::vector<BupDifference> bupDifferences;
};

void showImageCheck(const CommandOptions& options, const std::filesystem::path& image, const CheckedRun& run,
                    const ImageJudgement& judged);

// The detail of a failed library run on an image's set.
constexpr const char* PLAYER_VIEW_NOT_WALKED = "the player's view was not walked";

} // namespace ploverdane_cli
