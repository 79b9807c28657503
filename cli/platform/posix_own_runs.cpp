/*
 * Runs this same program again as child processes, several at a time, and collects each one's
 * output and end. The constructor puts a handler on the stop signals, start() forks a run whose
 * output goes into two nameless files, and waitForOne() reaps a child and reads those files back.
 * The handler shares only lock-free-style global state with the rest: the signal last noted and
 * the pids still going. The destructor kills and reaps what is left, then puts the earlier signal
 * actions back.
 */
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/own_runs.h"

namespace ploverdane_cli {
namespace {

// The arrays of three in Platform are matched to these by index.
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler reads and writes: a signal may come at any moment.
std::atomic<int> noted{0};
// A slot holds the pid of a run not yet collected, or 0 when free. The slots are global because a
// signal handler is given no object to look in.
std::atomic<pid_t> runningPids[MOST_OWN_RUNS];

// The signal goes on to every run still going; the terminal's Ctrl+C
// reaches them anyway, a kill of this process alone would not.
void noteAndPassOn(int signal)
{
    // The interrupted code may be just about to read errno, which kill can change.
    const int savedErrno = errno;
    noted.store(signal);
    for (std::atomic<pid_t>& pid : runningPids)
        if (const pid_t running = pid.load(); running > 0) ::kill(running, signal);
    errno = savedErrno;
}

// A file without a name that the run writes its output into.
int outputFile()
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr) throw HostError("cannot make a file for a run's output: " + systemErrorText(errno));
    // fclose closes the stream's own descriptor, so a duplicate keeps the nameless file alive. A
    // duplicate starts without close-on-exec; the flag set next keeps other runs from inheriting
    // it, while the copies that becomeRun makes with dup2 survive the exec.
    const int fd = ::dup(::fileno(file));
    std::fclose(file);
    if (fd < 0) throw HostError("cannot make a file for a run's output: " + systemErrorText(errno));
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// The run wrote through the same open file, so the offset stands where its output ended and must
// go back to the start before reading.
std::string contentOf(int fd)
{
    std::string text;
    char buffer[65536];
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void becomeRun(const std::vector<char*>& argv, int out, int err)
{
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv("/proc/self/exe", argv.data());
    const char* why = std::strerror(errno);
    const char prefix[] = "ploverdane: cannot start a run of the program: ";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    written = ::write(STDERR_FILENO, why, std::strlen(why));
    written = ::write(STDERR_FILENO, "\n", 1);
    ::_exit(127);
}

} // namespace

struct OwnRuns::Platform {
    struct Run {
        pid_t pid = -1;
        int out = -1;
        int err = -1;
        size_t slot = 0;
    };
    std::vector<Run> runs; // by number; pid -1 once ended
    size_t running = 0;
    struct sigaction previous[3];
    bool installed[3] = {};
};

OwnRuns::OwnRuns() : platform_(std::make_unique<Platform>())
{
    noted.store(0);
    for (size_t i = 0; i < 3; ++i) {
        struct sigaction current {};
        // A signal that is already ignored, as under nohup, stays ignored, and the destructor then
        // leaves it alone.
        if (::sigaction(STOP_SIGNALS[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = noteAndPassOn;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the wait for a run returns
        platform_->installed[i] = ::sigaction(STOP_SIGNALS[i], &action, &platform_->previous[i]) == 0;
    }
}

OwnRuns::~OwnRuns()
{
    for (Platform::Run& run : platform_->runs) {
        if (run.pid > 0) {
            ::kill(run.pid, SIGKILL);
            while (::waitpid(run.pid, nullptr, 0) < 0 && errno == EINTR) {}
            runningPids[run.slot].store(0);
        }
        if (run.out >= 0) ::close(run.out);
        if (run.err >= 0) ::close(run.err);
    }
    for (size_t i = 0; i < 3; ++i)
        if (platform_->installed[i]) ::sigaction(STOP_SIGNALS[i], &platform_->previous[i], nullptr);
}

// Returns the run's number, its index in a list that never shrinks, whereas slots are used again.
// With runs 0 and 1 started and run 0 collected, the next run gets slot 0 but number 2.
size_t OwnRuns::start(const std::vector<std::string>& arguments)
{
    size_t slot = 0;
    while (slot < MOST_OWN_RUNS && runningPids[slot].load() != 0) ++slot;
    if (slot == MOST_OWN_RUNS) throw HostError("too many runs at once");
    Platform::Run run;
    run.slot = slot;
    run.out = outputFile();
    try {
        run.err = outputFile();
    } catch (...) {
        ::close(run.out);
        throw;
    }
    std::vector<std::string> words{"ploverdane"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of words, which must stay unchanged until the exec.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Blocked across the fork, so that the handler never sees a pid half
    // stored, nor the child a signal meant for this process.
    sigset_t stops, previous;
    sigemptyset(&stops);
    for (int signal : STOP_SIGNALS) sigaddset(&stops, signal);
    ::sigprocmask(SIG_BLOCK, &stops, &previous);
    run.pid = ::fork();
    if (run.pid == 0) {
        // Until the exec the child still has the parent's handler and its copy of the pids, and
        // would pass a signal on to the other runs. The default actions must therefore be back
        // before the signals are unblocked.
        for (int signal : STOP_SIGNALS) {
            struct sigaction current {};
            ::sigaction(signal, nullptr, &current);
            if (current.sa_handler != SIG_IGN) ::signal(signal, SIG_DFL);
        }
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        becomeRun(argv, run.out, run.err);
    }
    // Kept now, since the calls before the throw may change errno.
    const int forkErrno = errno;
    if (run.pid > 0) runningPids[slot].store(run.pid);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (run.pid < 0) {
        ::close(run.out);
        ::close(run.err);
        throw HostError("cannot start a run of the program: " + systemErrorText(forkErrno));
    }
    platform_->runs.push_back(run);
    ++platform_->running;
    return platform_->runs.size() - 1;
}

size_t OwnRuns::running() const { return platform_->running; }

// An empty result means that no run is going or that a stop signal cut the wait short. In the
// second case the runs are still counted as running, and further calls can collect them.
std::optional<std::pair<size_t, OwnRunResult>> OwnRuns::waitForOne()
{
    if (platform_->running == 0) return std::nullopt;
    int status = 0;
    pid_t ended = -1;
    for (;;) {
        ended = ::waitpid(-1, &status, 0);
        if (ended >= 0) break;
        if (errno != EINTR) throw HostError("cannot wait for a run of the program: " + systemErrorText(errno));
        if (noted.load() != 0) return std::nullopt;
    }
    for (size_t number = 0; number < platform_->runs.size(); ++number) {
        Platform::Run& run = platform_->runs[number];
        if (run.pid != ended) continue;
        runningPids[run.slot].store(0);
        run.pid = -1;
        --platform_->running;
        OwnRunResult result;
        if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
        result.out = contentOf(run.out);
        result.err = contentOf(run.err);
        ::close(run.out);
        ::close(run.err);
        run.out = run.err = -1;
        return std::make_pair(number, std::move(result));
    }
    return waitForOne(); // a child that is none of ours
}

int OwnRuns::stopSignal() const { return noted.load(); }

} // namespace ploverdane_cli
