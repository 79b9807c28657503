#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/posix_removed_on_stop.h"
#include "platform/removal_list.h"
#include "platform/stop_signals.h"

namespace ploverdane_cli {
namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Changed only while the stop signals are blocked, so the handler never
// sees them half-written; the handler only reads them. Never destroyed: a
// signal may come while the program exits (SIGPIPE when the last output is
// flushed), after the destructors of ordinary globals have run.
std::vector<std::string>& toRemove()
{
    static auto* paths = new std::vector<std::string>;
    return *paths;
}

constexpr size_t LINE_PART_SIZE = 256;
char linePrefix[LINE_PART_SIZE] = "ploverdane: stopped by ";
char lineNote[LINE_PART_SIZE] = "";
bool pipeEndsSilently = false;

void copyLinePart(char (&part)[LINE_PART_SIZE], const std::string& text)
{
    const size_t size = std::min(text.size(), LINE_PART_SIZE - 1);
    text.copy(part, size);
    part[size] = '\0';
}

sigset_t allStopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : STOP_SIGNALS) sigaddset(&set, signal);
    return set;
}

// The stop signals this run answers: those ignored when it started (nohup,
// trap '' INT) are left out. Linux keeps a blocked signal pending even
// when its action is to ignore it, so a held section that blocked one
// would find it waiting and stop a run that was told to carry on.
sigset_t& answeredSignals()
{
    static sigset_t set = allStopSignals();
    return set;
}

const char* signalNameText(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    default: return "a signal";
    }
}

void writeText(const char* text, size_t size)
{
    // Nothing to be done about a failed write here (stderr may be the pipe
    // that just broke).
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, size);
        if (written <= 0) return;
        text += written;
        size -= static_cast<size_t>(written);
    }
}

void writeText(const char* text)
{
    size_t size = 0;
    while (text[size] != '\0') ++size;
    writeText(text, size);
}

// Only async-signal-safe calls: unlink, write, _exit, signal, raise.
extern "C" void onStopSignal(int signal)
{
    for (const std::string& path : toRemove()) ::unlink(path.c_str());
    if (signal == SIGPIPE && pipeEndsSilently) {
        // Delivered again once the handler returns, with its default action.
        ::signal(SIGPIPE, SIG_DFL);
        ::raise(SIGPIPE);
        return;
    }
    writeText(linePrefix);
    writeText(signalNameText(signal));
    writeText(lineNote);
    writeText("\n", 1);
    ::_exit(exitStatusForSignal(signal));
}

} // namespace

void handleStopSignals(const std::string& command, BrokenPipe brokenPipe)
{
    const StopSignalsHeld held;
    toRemove(); // made here, not first in the handler
    copyLinePart(linePrefix, "ploverdane " + command + ": stopped by ");
    pipeEndsSilently = brokenPipe == BrokenPipe::ENDS_SILENTLY;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_mask = allStopSignals();
    for (int signal : STOP_SIGNALS) {
        struct sigaction previous {};
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            sigdelset(&answeredSignals(), signal);
            continue;
        }
        ::sigaction(signal, &action, nullptr);
    }
}

void setStopNote(const std::string& note)
{
    const StopSignalsHeld held;
    copyLinePart(lineNote, note);
}

struct StopSignalsHeld::Previous {
    sigset_t mask;
};

// Sections open now (the program has one thread). A section inside another
// finds the signals blocked already and would only restore that: it leaves
// the mask alone, which spares the commit two calls for every file it
// registers or forgets.
namespace {
int openSections = 0;
}

StopSignalsHeld::StopSignalsHeld() : previous_(std::make_unique<Previous>())
{
    if (openSections++ > 0) return;
    ::sigprocmask(SIG_BLOCK, &answeredSignals(), &previous_->mask);
}

StopSignalsHeld::~StopSignalsHeld()
{
    if (--openSections > 0) return;
    ::sigprocmask(SIG_SETMASK, &previous_->mask, nullptr);
}

int StopSignalsHeld::pending() const
{
    sigset_t waiting;
    if (::sigpending(&waiting) != 0) return 0;
    for (int signal : STOP_SIGNALS)
        if (sigismember(&waiting, signal) == 1 && sigismember(&answeredSignals(), signal) == 1) return signal;
    return 0;
}

int StopSignalsHeld::take()
{
    if (pending() == 0) return 0;
    const struct timespec noWait {
    };
    const int signal = ::sigtimedwait(&answeredSignals(), nullptr, &noWait);
    return signal > 0 ? signal : 0;
}

void removeOnStop(const std::filesystem::path& path)
{
    const StopSignalsHeld held;
    addOnce(toRemove(), path.string());
}

void forgetOnStop(const std::filesystem::path& path)
{
    const StopSignalsHeld held;
    dropEvery(toRemove(), path.string());
}

int createRemovedOnStop(std::string& pattern)
{
    const StopSignalsHeld held;
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) removeOnStop(pattern);
    return fd;
}

std::string stopSignalName(int signal) { return signalNameText(signal); }

} // namespace ploverdane_cli
