// screen/: what the user or a program reads: the judge's verdict in words and JSON, printable text, error lines.
// What check and fix tell the user or a program: the run's result as the
// library reported it and its copies bear out, on the screen or as one
// JSON document (--json); and their failures, as the one error line on
// stderr and, with --json, as the document's "error".
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/command_options.h"
#include "judge/checked_run.h"
#include "ploverdane.h"

namespace ploverdane_cli {

class HostError;

void showCheck(const CommandOptions& options, const std::filesystem::path& folder, const CheckedRun& run);
// replaced: the names of the files put in place; none when the set was
// left as it was.
// backup: the folder that keeps the old contents, when one was made.
void showFix(const CommandOptions& options, const std::filesystem::path& folder, const CheckedRun& run,
             const std::vector<std::string>& replaced, const std::optional<std::filesystem::path>& backup);

void showLibraryFailure(const std::string& command, const CommandOptions& options, const std::filesystem::path& folder,
                        int32_t code, const LastErrorInfo& info, const std::string& detail = {});
void showHostFailure(const std::string& command, const CommandOptions& options, const std::filesystem::path& folder,
                     const HostError& error);
// A commit that a stop signal ended.
void showStop(const std::string& command, const CommandOptions& options, const std::filesystem::path& folder,
              const HostError& stop);
void showUnexpectedFailure(const std::string& command, const CommandOptions& options,
                           const std::filesystem::path& folder, const std::exception& error);

// body's status; a HostError or other exception it throws is said as a
// failure of command on folder (read when it is thrown, so body may still
// set it), which ends the command with EXIT_FAILED.
int withFailuresShown(const std::string& command, const CommandOptions& options, const std::filesystem::path& folder,
                      const std::function<int()>& body);

} // namespace ploverdane_cli
