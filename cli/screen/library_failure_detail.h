// What the host can add to a failed library run's line from the folder
// itself: the sizes it measures of the files the status record names.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/host_error.h"
#include "folder/video_ts_folder.h"
#include "ploverdane.h"

namespace ploverdane_cli {

// For ERR_BUP_SIZE_MISMATCH both files and both sizes ("VTS_01_0.IFO is
// 22 528 bytes (11 sectors), VTS_01_0.BUP 20 480 bytes (10 sectors)"),
// since either may be the one that changed; for ERR_BAD_FILE_SIZE the size
// found ("VTS_01_0.IFO is 1000 bytes, not a whole number of 2048-byte
// sectors"); otherwise empty.
// The size of a file of the set by its name, or none: measured in the
// folder (sizesIn), or for a set whose files are not in a folder (a disc
// image's, by UDF).
using FileSizes = std::function<std::optional<uint64_t>(const std::string& name)>;
FileSizes sizesIn(const VideoTsFolder& folder);

std::string libraryFailureDetail(int32_t code, const LastErrorInfo& info, const VideoTsFolder& folder,
                                 const FileSizes& sizeOf);

// The library calls an empty IFO or BUP a file system error (the read of
// its identifier comes back short): the host's own word for it when that is
// what the run met, "VTS_02_0.BUP is empty (0 bytes)", else nothing. Asked
// only after a failure, so a run that succeeds pays nothing for it.
std::optional<HostError> emptyFileBehind(int32_t code, const LastErrorInfo& info, const VideoTsFolder& folder,
                                         const FileSizes& sizeOf);

// detail and more, joined by "; ", either of them possibly empty.
std::string joinedDetail(const std::string& detail, const std::string& more);

} // namespace ploverdane_cli
