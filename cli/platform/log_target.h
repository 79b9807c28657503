// Where the user's copy of the library's report goes: --log FILE, or the
// file PLOVERDANE_LOG names. The copy is written by the host after the run,
// never by the library, and never into the set:
//   - "-" is standard output; a name of the program's own standard output
//     or error (/dev/stdout, /dev/fd/2, or the very file either is
//     redirected to) is written to that descriptor as a stream, never
//     replaced, so that `--log /dev/stdout >> history` keeps the history;
//   - a pipe, FIFO or terminal (any character device) is opened for writing
//     and written as a stream, never read, created or truncated; a FIFO is
//     opened when it is looked at, without waiting: one that no program
//     reads is refused then, and never holds the run;
//   - anything else becomes a regular file, written into a temporary file
//     beside it and renamed over it, so that no existing file is ever
//     written into: another name of a file of the set stays that file.
// A folder, a file of the set, anything inside the set's folder, a symbolic
// link that leads nowhere and a block device are refused before the run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ploverdane_cli {

struct LogTarget {
    enum class Kind {
        STANDARD_STREAM,
        STREAM,
        REGULAR_FILE
    };

    Kind kind = Kind::STANDARD_STREAM;
    int standardStream = 1;       // STANDARD_STREAM: 1 standard output, 2 standard error
    std::filesystem::path path;   // the stream as named, or the file with its folder resolved
    std::string source;           // "--log" or "PLOVERDANE_LOG", for messages
    uint64_t setFolderDevice = 0; // the set's folder, checked again at writing: device
    uint64_t setFolderInode = 0;  // and inode, or volume serial number and file ID
    struct OpenStream;            // a stream opened when it was looked at (a FIFO)
    std::shared_ptr<OpenStream> opened;
};

// Only looks at the target and its folders; opens nothing for writing.
// Throws HostError.
// setFiles are the set's files, which no name of the target may be.
LogTarget logTargetFor(const std::filesystem::path& named, const std::string& source,
                       const std::filesystem::path& setFolder, const std::vector<std::filesystem::path>& setFiles);

// Whether the target is the program's standard output: "-", or another
// name of it. Looks only, before anything is opened.
bool namesStandardOutput(const std::filesystem::path& named);

// Throws HostError.
void writeLogCopy(const LogTarget& target, const std::string& report);

// The platform's writer of each kind of target, which writeLogCopy picks from.
using LogWriter = void (*)(const LogTarget& target, const std::string& report);
struct LogWriters {
    LogWriter standardStream;
    LogWriter stream;
    LogWriter regularFile;
};
LogWriters platformLogWriters();

// The same for a run that failed already: what went wrong, or empty.
std::string tryWriteLogCopy(const LogTarget& target, const std::string& report);

} // namespace ploverdane_cli
