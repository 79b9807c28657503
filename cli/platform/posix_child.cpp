#include "platform/posix_child.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <sys/wait.h>

namespace ploverdane_cli {

Child::~Child()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    (void)waitForEnd(); // killed: how it ended says nothing
}

bool Child::waitUntil(std::chrono::steady_clock::time_point deadline, int& status)
{
    for (;;) {
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            pid_ = 0;
            return true;
        }
        if (got < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        const struct timespec pause {
            0, 1000000
        };
        ::nanosleep(&pause, nullptr);
    }
}

std::optional<int> Child::waitForEnd()
{
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {}
    pid_ = 0;
    if (got < 0) return std::nullopt;
    return status;
}

std::string howChildEnded(int status)
{
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

} // namespace ploverdane_cli
