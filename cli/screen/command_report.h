// screen/: what the user or a program reads: the judge's verdict in words and JSON, printable text, error lines.
// What check and fix tell the user or a program: the run's result as the
// library reported it and its copies bear out, on the screen or as one
// JSON document (--json); and their failures, as the one error line on
// stderr and, with --json, as the document's "error".
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "run/change_words.h"
#include "base/commands.h"
#include "run/copy_agreement.h"
#include "ploverdane.h"
#include "run/run_report.h"
#include "judge/folder_judge.h"
#include "judge/set_verdict.h"

namespace ploverdane_cli {

class HostError;

struct CheckedRun {
    RunReport report;
    std::vector<FieldChange> changes; // one per patch line, IFO and BUP apart
    SetVerdict set;
    // An interrupted fix left old contents in the folder.
    bool interrupted = false;
    // What the walk of the folder found; none for an image's set.
    FolderJudgement judged;

    // As the judge decides it for these options.
    Verdict verdict(const CommandOptions& options) const
    {
        return folderVerdict(set, !judged.damage.empty(), interrupted, options.pack);
    }
};

// The library's report of a successful run, believed only when it is
// complete and its patch lines agree with the copies; throws CommandRefusal.
// titleSetOfTitle: what VIDEO_TS.IFO lists (title_set_listing.h).
CheckedRun readCheckedRun(const std::string& log, const std::vector<HandedOverCopy>& copies,
                          const std::optional<std::vector<uint8_t>>& titleSetOfTitle);

void showCheck(const CommandOptions& options, const std::filesystem::path& folder, const CheckedRun& run);
// replaced: the names of the files put in place; none when the set was
// left as it was.
// backup: the folder that keeps the old contents, when one was made.
void showFix(const CommandOptions& options, const std::filesystem::path& folder, const CheckedRun& run,
             const std::vector<std::string>& replaced, const std::optional<std::filesystem::path>& backup);

void showLibraryFailure(const std::string& command, const CommandOptions& options,
                        const std::filesystem::path& folder, int32_t code, const LastErrorInfo& info,
                        const std::string& detail = {});
void showHostFailure(const std::string& command, const CommandOptions& options, const std::filesystem::path& folder,
                     const HostError& error);
// A commit that a stop signal ended.
void showStop(const std::string& command, const CommandOptions& options, const std::filesystem::path& folder,
              const HostError& stop);
void showUnexpectedFailure(const std::string& command, const CommandOptions& options,
                           const std::filesystem::path& folder, const std::exception& error);

} // namespace ploverdane_cli
