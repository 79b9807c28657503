// Runs the built ploverdane program as a user would, and the sample sets it
// is run on: fresh copies in a temporary folder, never samples/ itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/set_builder.h"

namespace ploverdane_test {

struct CliResult {
    int exitStatus = -1; // -1 when killed by a signal
    int signal = 0;      // the signal that ended it, or 0
    std::string out;
    std::string err;
};

using Environment = std::map<std::string, std::string>;

struct CliOptions {
    // When not 0, caps the size of every file the program writes
    // (RLIMIT_FSIZE), so that writing a larger copy fails with EFBIG.
    uint64_t fileSizeLimit = 0;
    // Runs the program as this user and group id (setpriv), without
    // supplementary groups and without root's rights.
    std::optional<uid_t> user;
    // Standard output is a pipe whose reading end is closed: the first
    // write raises SIGPIPE.
    bool brokenStdout = false;
    // Signals the program inherits as ignored, as under nohup or after
    // trap '' INT in a shell.
    std::vector<int> ignoredSignals;
    // Standard output appended to this existing file (`>> FILE`), which
    // CliResult::out then holds whole (unless it is a device, such as
    // /dev/full); and standard error sent there too
    // (`2>&1`), leaving CliResult::err empty.
    std::filesystem::path appendOutputTo;
    bool errorToOutput = false;
    // Runs the program as process 1 of a new PID namespace (unshare, as
    // root), so that its process id is known beforehand.
    bool processIdOne = false;
};

// Extra environment variables on top of the test's own; PLOVERDANE_LOG,
// LD_PRELOAD and the interposer's variables are never inherited.
CliResult runCli(const std::vector<std::string>& args, const Environment& env = {}, const CliOptions& options = {});

// How long a test waits for the program to write, stop or end before it
// takes the program for hung, kills it and fails.
constexpr std::chrono::seconds CHILD_WAIT_LIMIT{60};

// A run of the program that the test follows while it runs: its standard
// error comes through a pipe, read as the test asks.
class CliProcess {
public:
    CliProcess(const std::vector<std::string>& args, const Environment& env = {}, const CliOptions& options = {});
    ~CliProcess(); // kills the program if it is still running
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Reads standard error until it holds text; false when it ended first.
    // Each wait fails the test and kills the program after CHILD_WAIT_LIMIT.
    bool waitForErr(const std::string& text);
    // Waits until the program is stopped (SIGSTOP); false when it ended.
    bool waitUntilStopped();
    void resume();
    // Waits for the end; the whole of standard output and error.
    CliResult finish(std::chrono::seconds limit = CHILD_WAIT_LIMIT);
    // The program's process, for signals sent to it or to its children.
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int errPipe_ = -1;
    std::string err_;
    std::string outFile_;
    std::filesystem::path outputs_;
};

// The environment that puts the interposer (fault_shim.cpp) under the
// program: faults as PLOVERDANE_FAULTS takes them ("rename:2:EIO"), and,
// when trace is not empty, the file it traces the calls into.
Environment withFaults(const std::string& faults, const std::filesystem::path& trace = {});

// One line of such a trace: "rename 3 FROM TO".
struct TracedCall {
    std::string call;
    int number = 0;
    std::vector<std::string> arguments;
};
std::vector<TracedCall> readTrace(const std::filesystem::path& trace);

// The same with standard output a pipe that the test reads to its end, as
// in `ploverdane ... | cat`.
CliResult runCliIntoPipe(const std::vector<std::string>& args);

// A copy of samples/<name> (the folder holding VIDEO_TS) inside dir.
std::filesystem::path copySample(const std::string& name, const std::filesystem::path& dir);

// The files of an upper-case VIDEO_TS folder as the test support describes
// a set, for expectedLayout and matchesLayout.
BuiltSet builtSetOf(const std::filesystem::path& videoTs);

// Every entry of a folder, hidden ones included, with its mode, size and a
// digest of its content: equal states mean nothing was added, removed or
// changed.
std::map<std::string, std::string> folderState(const std::filesystem::path& folder);

// When this process started, as /proc/self/stat counts it (field 22): what
// the names of a run of this process would carry.
std::string ownStartTime();

} // namespace ploverdane_test
