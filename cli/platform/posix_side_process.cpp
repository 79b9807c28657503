#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/posix_descriptor.h"
#include "platform/side_process.h"
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace ploverdane_cli {
namespace {

constexpr int EXIT_WORK_THREW = 3;
constexpr int EXIT_NOT_WRITTEN = 4;
constexpr int EXIT_PARENT_GONE = 5;

bool writeAll(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// The child keeps none of the command's ways: default signal actions (the
// command's stop handler removes the command's files), nothing to read and
// nowhere to write but the pipe; and it ends with the command.
void becomeSideProcess(int answerFd, pid_t parent)
{
#if defined(__linux__)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    if (::getppid() != parent) ::_exit(EXIT_PARENT_GONE);
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (null >= 0 && standard != answerFd) ::dup2(null, standard);
}

// The text of the failure as the first byte says: 'A' an answer, 'F' what
// the work threw.
[[noreturn]] void runChild(const std::function<std::string()>& work, int answerFd, pid_t parent)
{
    becomeSideProcess(answerFd, parent);
    std::string answer;
    try {
        answer = 'A' + work();
    } catch (const std::exception& failure) {
        answer = std::string("F") + failure.what();
    } catch (...) {
        ::_exit(EXIT_WORK_THREW);
    }
    ::_exit(writeAll(answerFd, answer) ? 0 : EXIT_NOT_WRITTEN);
}

// The command's signals stay blocked from the fork until the child has
// made their actions its own: a stop signal in between would run the
// command's handler in the child.
class SignalsBlocked {
public:
    SignalsBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &before_);
    }
    ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t before_;
};

std::string howItEnded(int status)
{
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

} // namespace

struct SideProcess::Running {
    Running(Descriptor answerEnd, pid_t child) : answer(std::move(answerEnd)), pid(child) {}
    ~Running()
    {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        reap();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    int reap()
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        pid = 0;
        return status;
    }

    Descriptor answer;
    pid_t pid;
};

SideProcess::SideProcess(const std::function<std::string()>& work)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw HostError("cannot start a process: " + systemErrorText(errno));
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
    const pid_t parent = ::getpid();
    pid_t pid;
    {
        const SignalsBlocked blocked;
        pid = ::fork();
        if (pid == 0) runChild(work, writeEnd.get(), parent);
    }
    if (pid < 0) throw HostError("cannot start a process: " + systemErrorText(errno));
    running_ = std::make_unique<Running>(std::move(readEnd), pid);
}

SideProcess::~SideProcess() = default;

std::string SideProcess::answer()
{
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(running_->answer.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    const int status = running_->reap();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        throw HostError("a process of the command's ended without its answer (" + howItEnded(status) + ")");
    if (text[0] == 'F') throw HostError(text.substr(1));
    return text.substr(1);
}

} // namespace ploverdane_cli
