#include "run/prepared_folder.h"

#include "base/host_error.h"
#include "folder/complete_set.h"
#include "platform/library_log.h"
#include "platform/library_names.h"
#include "platform/working_folder.h"
#include "run/run_report.h"

namespace ploverdane_cli {
namespace {

std::optional<LogTarget> logTargetOf(const CommandOptions& options, const VideoTsFolder& folder)
{
    if (!options.log) return std::nullopt;
    return logTargetFor(*options.log, options.logSource, folder.held->accessPath(), accessPathsOf(folder));
}

// Only the call itself runs inside: the report's file is made before, under
// $TMPDIR as the working folder leads to it.
int32_t mirvalenIn(const HeldFolder* movedInto, DiscFileSet& host, WorkStorage& storage)
{
    if (movedInto == nullptr) return Mirvalen(&host, &storage);
    const WorkingFolderInside inside(*movedInto);
    if (!inside.moved()) throw HostError("cannot make the folder the working folder", movedInto->path());
    return Mirvalen(&host, &storage);
}

} // namespace

PreparedFolder::PreparedFolder(std::shared_ptr<const HeldFolder> videoTs, const CommandOptions& options,
                               FolderLock::Use use)
    : lock_(*videoTs, use, options.quiet), folder_(scanVideoTsFolder(std::move(videoTs))),
      logTarget_(logTargetOf(options, folder_))
{
    // A --log target that must not be written is refused first.
    refuseIncompleteSet(folder_);
}

LibraryRun runLibrary(DiscFileSet& host, WorkStorage& storage, bool withReport, const HeldFolder* movedInto)
{
    LibraryRun run;
    std::optional<LibraryLog> log;
    if (withReport) log.emplace();
    run.code = mirvalenIn(movedInto, host, storage);
    if (!log) return run;
    run.report = withShownLibraryNames(log->text());
    // A full or read-only $TMPDIR cuts the report short without a word.
    if (run.code == 0 && !reportEndsWithEndLine(run.report))
        if (const std::optional<std::string> why = log->whyWritesFail())
            throw HostError("the library's report of the run was cut short: " + *why);
    return run;
}

std::string withLogCopyOfFailure(const std::optional<LogTarget>& target, const std::string& report, std::string detail)
{
    if (!target) return detail;
    if (const std::string failure = tryWriteLogCopy(*target, report); !failure.empty())
        detail += (detail.empty() ? "" : "; ") + failure;
    return detail;
}

} // namespace ploverdane_cli
