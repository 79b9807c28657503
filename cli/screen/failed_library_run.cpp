/*
 * Ends a failed library run in one of two ways, tried in order: it throws when an empty file
 * explains the failure, and otherwise prints the library's error and returns EXIT_FAILED. A caller
 * has to be ready for both.
 */
#include "screen/failed_library_run.h"

#include "base/host_error.h"
#include "screen/command_report.h"

namespace ploverdane_cli {

int reportFailedLibraryRun(const FailedRunContext& context, const LibraryRun& library, const LastErrorInfo& info,
                           const FileSizes& sizeOf, const std::string& more)
{
    // The log copy is made while the message is being built, so it precedes the throw.
    if (const auto empty = emptyFileBehind(library.code, info, context.set, sizeOf))
        throw HostError(joinedDetail(empty->what(), withLogCopyOfFailure(context.logTarget, library.report, {})),
                        empty->file());
    const std::string detail = joinedDetail(libraryFailureDetail(library.code, info, context.set, sizeOf), more);
    showLibraryFailure(context.command, context.options, context.shownFolder, library.code, info,
                       withLogCopyOfFailure(context.logTarget, library.report, detail));
    return EXIT_FAILED;
}

} // namespace ploverdane_cli
