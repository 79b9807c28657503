// The two commands of the program and their exit statuses.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ploverdane_cli {

enum ExitStatus : int {
    EXIT_CONSISTENT = 0,   // check: nothing to change; fix: done
    EXIT_WOULD_CHANGE = 1, // check: a fix would change something
    EXIT_FAILED = 2,       // any error, usage errors included
};

struct CommandOptions {
    std::filesystem::path dir;
    std::optional<std::filesystem::path> log; // keep a copy of the library's report here
    std::string logSource = "--log";          // or "PLOVERDANE_LOG", which stands for it
    bool quiet = false;
    bool backup = false; // fix only
    bool json = false;   // one JSON document on stdout instead of the screen
    bool tables = false; // the library's allocation tables after the screen
};

// Runs the library in memory mode and reports what a fix would change;
// writes nothing into the folder.
int runCheck(const CommandOptions& options);

// Runs the library with temporary files and puts the copies in place.
int runFix(const CommandOptions& options);

} // namespace ploverdane_cli
