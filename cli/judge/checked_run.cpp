/*
 * Turns the library's log into a judged run; the patch lines are held against the copies before
 * any change is described or judged, so a disagreement throws before there is a verdict.
 */
#include "judge/checked_run.h"

namespace ploverdane_cli {

CheckedRun readCheckedRun(const std::string& log, const std::vector<HandedOverCopy>& copies,
                          const std::optional<std::vector<uint8_t>>& titleSetOfTitle, bool withTables)
{
    CheckedRun run{parseRunReport(log, withTables), {}, {}, false, {}};
    checkPatchesAgreeWithCopies(run.report.patches, copies);
    for (const PatchLine& patch : run.report.patches) run.changes.push_back(describeChange(patch));
    run.set = judgeSet(run.report, run.changes, titleSetOfTitle);
    return run;
}

bool fixWrites(const CheckedRun& run, const CommandOptions& options)
{
    return run.verdict(options) == Verdict::NEEDS_FIX;
}

} // namespace ploverdane_cli
