// The end of a command whose library run failed, the same for a folder and
// a disc image.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/command_options.h"
#include "folder/video_ts_folder.h"
#include "platform/log_target.h"
#include "ploverdane.h"
#include "run/prepared_folder.h"
#include "screen/library_failure_detail.h"

namespace ploverdane_cli {

// Where a failed run is said: the command, as it was asked, of which set.
struct FailedRunContext {
    const std::string& command;
    const CommandOptions& options;
    const std::filesystem::path& shownFolder;
    const VideoTsFolder& set;
    const std::optional<LogTarget>& logTarget;
};

// An empty IFO or BUP behind the failure is thrown as the host's word for
// it (HostError); anything else is the library's line, with the sizes
// sizeOf measures and more after them. The --log copy of the report is
// written either way. Returns EXIT_FAILED.
int reportFailedLibraryRun(const FailedRunContext& context, const LibraryRun& library, const LastErrorInfo& info,
                           const FileSizes& sizeOf, const std::string& more = {});

} // namespace ploverdane_cli
