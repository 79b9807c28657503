// Several discs in one run, check or fix: each disc judged, and fixed, by a
// run of this program of its own (asked for --json), up to jobs at once,
// and reported in the discs' order whatever finishes first.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/command_options.h"

namespace ploverdane_cli {

// Discs at once when --jobs is not given: the processors, but no more than
// this, so that a NAS or a spinning disk is not swamped.
constexpr unsigned DEFAULT_JOBS_BOUND = 4;

struct BatchRequest {
    std::string command; // "check" or "fix"
    std::vector<std::filesystem::path> paths;
    bool recursive = false;
    unsigned jobs = 0;      // 0: the default
    CommandOptions options; // quiet, json, pack, backup and backupDir count; dir and log do not
};

// The exit status: 128 + N when stop signal N stopped it; else 2 when a
// disc could not be judged or its fix failed; else 1 when one needs a fix
// or does not play; else 0.
int runBatch(const BatchRequest& request);

} // namespace ploverdane_cli
