// What the commands are asked to do, and the exit statuses they end with.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ploverdane_cli {

enum ExitStatus : int {
    EXIT_CONSISTENT = 0,   // check: consistent or plays as it is; fix: done
    EXIT_WOULD_CHANGE = 1, // check: the set needs a fix
    EXIT_FAILED = 2,       // any error, usage errors included
};

struct CommandOptions {
    std::filesystem::path dir;
    std::optional<std::filesystem::path> log; // keep a copy of the library's report here
    std::string logSource = "--log";          // or "PLOVERDANE_LOG", which stands for it
    bool quiet = false;
    bool backup = false;                            // fix only: keep the replaced files' old contents
    std::optional<std::filesystem::path> backupDir; // --backup=DIR: there, else beside the disc's folder
    bool pack = false;                              // unused sectors count as a needed fix
    bool json = false;                              // one JSON document on stdout instead of the screen
    bool tables = false;                            // the library's allocation tables after the screen
    bool image = false;                             // dir is a disc image or a disc, not a folder
};

} // namespace ploverdane_cli
