// Runs of this program itself on other arguments, side by side, each with
// its standard output and error kept apart until it ends: a batch checks or
// fixes every disc in a run of its own, so that each disc keeps its lock,
// its stop signals and its all-or-nothing commit exactly as when it is
// named alone.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ploverdane_cli {

struct OwnRunResult {
    int exitStatus = -1; // -1 when a signal ended it
    int signal = 0;      // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// At most this many runs at once: what one wait of the platform can watch.
constexpr size_t MOST_OWN_RUNS = 60;

class OwnRuns {
public:
    // From now on a stop signal (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C,
    // Ctrl+Break, closing the console) is noted, not obeyed, and reaches
    // the runs still going: each ends, or rolls back, as its own handler says.
    // A signal ignored when the program started stays ignored.
    OwnRuns();
    // Kills and waits for the runs still going.
    ~OwnRuns();
    OwnRuns(const OwnRuns&) = delete;
    OwnRuns& operator=(const OwnRuns&) = delete;

    // Starts the program on arguments (without the program's own name);
    // returns the run's number, counted from 0. Throws HostError.
    size_t start(const std::vector<std::string>& arguments);
    size_t running() const;

    // Waits until a run ends: its number and result; nothing when a stop
    // signal came first.
    std::optional<std::pair<size_t, OwnRunResult>> waitForOne();

    // The stop signal noted, or 0.
    int stopSignal() const;

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

} // namespace ploverdane_cli
