// run/: one library run and what it hands over: storage of copies, its report parsed, copies checked against it.
// What check and fix do before the library runs, and how they run it: the
// folder locked and listed, the --log target checked, an incomplete set
// refused; then one run of the library with its private report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/command_options.h"
#include "folder/video_ts_folder.h"
#include "platform/folder_lock.h"
#include "platform/log_target.h"
#include "ploverdane.h"

namespace ploverdane_cli {

class PreparedFolder {
public:
    // videoTs: what locateVideoTsFolder found. Throws HostError (and
    // CommandRefusal) before anything in the folder changes.
    PreparedFolder(std::shared_ptr<const HeldFolder> videoTs, const CommandOptions& options, FolderLock::Use use);

    const VideoTsFolder& folder() const { return folder_; }
    bool locked() const { return lock_.held(); }
    const std::optional<LogTarget>& logTarget() const { return logTarget_; }

private:
    // In this order: nothing is listed before the lock is held.
    FolderLock lock_;
    VideoTsFolder folder_;
    std::optional<LogTarget> logTarget_;
};

struct LibraryRun {
    int32_t code = 0;
    std::string report; // empty when none was asked for
};

// One Mirvalen call; the private report is read back and gone when it returns.
// movedInto: the folder to move the working folder into for the call, for a
// host that names its files bare (LibraryNaming::INSIDE_WORKING_FOLDER).
// Throws HostError when the move fails.
LibraryRun runLibrary(DiscFileSet& host, WorkStorage& storage, bool withReport, const HeldFolder* movedInto = nullptr);

// The --log copy of a failed run's report: what went wrong writing it, or
// nothing, added to detail.
std::string withLogCopyOfFailure(const std::optional<LogTarget>& target, const std::string& report, std::string detail);

} // namespace ploverdane_cli
