// A run of the library as the judge weighs it: its report, believed only
// when its patch lines agree with the copies, what the walk of the folder
// found, and from these the verdict, which also decides whether fix writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/command_options.h"
#include "judge/folder_judge.h"
#include "judge/set_verdict.h"
#include "run/change_words.h"
#include "run/copy_agreement.h"
#include "run/run_report.h"

namespace ploverdane_cli {

struct CheckedRun {
    RunReport report;
    std::vector<FieldChange> changes; // one per patch line, IFO and BUP apart
    SetVerdict set;
    // An interrupted fix left old contents in the folder.
    bool interrupted = false;
    // What the walk of the folder found; none for an image's set.
    FolderJudgement judged;

    Verdict verdict(const CommandOptions& options) const
    {
        return folderVerdict(set, !judged.damage.empty(), interrupted, options.pack);
    }
};

// The library's report of a successful run; throws CommandRefusal when it
// is not complete or its patch lines disagree with the copies.
// titleSetOfTitle: what VIDEO_TS.IFO lists (title_set_listing.h);
// withTables: keep the library's tables for --tables.
CheckedRun readCheckedRun(const std::string& log, const std::vector<HandedOverCopy>& copies,
                          const std::optional<std::vector<uint8_t>>& titleSetOfTitle, bool withTables);

// Whether fix puts its copies in place: only a set that needs a fix gets
// one; a set that plays stays as it is unless --pack asks for the packed
// layout.
bool fixWrites(const CheckedRun& run, const CommandOptions& options);

} // namespace ploverdane_cli
