// What SIGINT, SIGTERM, SIGHUP and SIGPIPE do to a run (the stop signals;
// on Windows, Ctrl+C, Ctrl+Break and closing the console, as SIGINT,
// SIGBREAK and SIGHUP).
// Outside a held section the handler removes every path registered with
// removeOnStop, writes one line to stderr and ends the process with status
// 128 + the signal number. Inside a held section (the commit of fix) the
// signals wait, so that the code can finish or undo what it is doing and
// then end the run itself.
//
// A file that must not outlive an interrupted run (a temporary copy, the
// private report file) is registered with removeOnStop inside a
// StopSignalsHeld section together with its creation, and forgotten with
// forgetOnStop once it is gone or kept.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace ploverdane_cli {

// What a closed output pipe (SIGPIPE) does: end the run like the other
// stop signals, or, for a run that changes nothing, end it silently by the
// signal itself, as any reader of a pipe ends.
enum class BrokenPipe {
    STOPS,
    ENDS_SILENTLY
};

// Installs the handler. command names the subcommand in the stderr line.
// A signal ignored when the program started stays ignored.
void handleStopSignals(const std::string& command, BrokenPipe brokenPipe = BrokenPipe::STOPS);

// What the handler's line says after "stopped by SIGINT"; for instance
// "; nothing was changed". Empty by default.
void setStopNote(const std::string& note);

// Blocks the stop signals for its lifetime; they arrive when it ends,
// unless one was taken.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

    // The stop signal waiting to be delivered, or 0. It stays waiting.
    int pending() const;
    // Takes a waiting stop signal away from delivery; returns it, or 0.
    int take();

private:
    struct Previous; // the platform's state before the section
    std::unique_ptr<Previous> previous_;
};

// Registers path for removal by the handler; idempotent.
void removeOnStop(const std::filesystem::path& path);
// Drops the registration; the file itself is left alone.
void forgetOnStop(const std::filesystem::path& path);

// "SIGINT" and the like, for messages.
std::string stopSignalName(int signal);

// The exit status of a run ended by a stop signal: 128 + its number.
int exitStatusForSignal(int signal);

} // namespace ploverdane_cli
