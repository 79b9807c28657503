// What one disc's run came to, read from the JSON document it wrote (it is
// always asked for --json) and from its exit status: the verdict, the first
// reason, and the document itself for the batch's own JSON.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "batch/disc_search.h"
#include "platform/own_runs.h"

namespace ploverdane_cli {

struct DiscOutcome {
    std::filesystem::path path;
    // "consistent", "plays", "needs-fix", "does-not-play", "damaged" (as the
    // run's document says), "fixed", "error", "stopped", "check-only".
    std::string verdict;
    std::string reason;              // the first one, in words; empty when none is needed
    nlohmann::ordered_json document; // the run's document, with "path"
    int exitStatus = 0;              // the run's, or what a disc that could not be run counts as
    int stopSignal = 0;              // a stop signal ended the run
    std::string errorLines;          // what the run wrote on stderr, each line naming the disc
};

// command: "check" or "fix".
DiscOutcome outcomeOfRun(const std::string& command, const FoundDisc& disc, const OwnRunResult& result);
// A disc that could not be run at all: the walk could not read it, or no run could be started.
DiscOutcome outcomeOfFailure(const std::string& command, const FoundDisc& disc, const std::string& why);
// An image that fix --recursive found: never changed, left for check.
DiscOutcome checkOnlyOutcome(const std::string& command, const FoundDisc& disc);

// Whether the verdict asks something of the user.
bool needsSomething(const std::string& verdict);

} // namespace ploverdane_cli
