// Runs the built ploverdane program as a user would, and the sample sets it
// is run on: fresh copies in a temporary folder, never samples/ itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/set_builder.h"

namespace ploverdane_test {

struct CliResult {
    int exitStatus = -1; // -1 when killed by a signal
    int signal = 0;      // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// Extra environment variables on top of the test's own; PLOVERDANE_LOG and
// PLOVERDANE_CLI_STOP_AT are never inherited. fileSizeLimit, when not 0,
// caps the size of every file the program writes (RLIMIT_FSIZE), so that
// writing a larger copy fails with EFBIG.
CliResult runCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                 uint64_t fileSizeLimit = 0);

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

} // namespace ploverdane_test
