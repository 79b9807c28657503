// The options that choose what check and fix print: --json for programs,
// --tables for the library's own allocation tables.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "base/command_options.h"

namespace ploverdane_cli {

void addReportOptions(CLI::App& command, CommandOptions& options);

// Options that cannot go together once parsed (--json with --log -, which
// both want standard output): why, or nothing.
std::optional<std::string> conflictingOptions(const CommandOptions& options);

} // namespace ploverdane_cli
