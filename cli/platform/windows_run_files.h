// Windows has no mkstemp: the log files' unique names are made here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ploverdane_cli {

struct CreationFailure {
    std::string text; // why, in words
    int32_t code;     // the library's code for it (ERR_...)
};

// Creates a new empty file that no one else has opened, named prefix
// followed by six unique characters, in folder, and registers it with
// removeOnStop (stop_signals.h) in the same step. created: its path.
std::optional<CreationFailure> createUniqueFile(const std::filesystem::path& folder, const std::string& prefix,
                                                std::filesystem::path& created);

} // namespace ploverdane_cli
