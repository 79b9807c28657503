/*
 * Runs a piece of work in a forked child with tight limits, so that a crash, a hang or too much
 * memory use ends the child and not the command. StartedReader forks the child and keeps the read
 * end of a pipe; answer() reads the text until end of file, then checks the exit status, all
 * against one deadline. Inside such a child the work can be split further into Piece processes,
 * one pipe each. Memory is copied at the fork, so the returned text is all that the work hands
 * back.
 */
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/reader_child.h"
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "base/host_error.h"
#include "platform/posix_child.h"
#include "platform/posix_descriptor.h"

// AddressSanitizer reserves terabytes of address space for its shadow: a
// limit on the address space would stop its child before the work starts.
#if defined(__SANITIZE_ADDRESS__)
#define PLOVERDANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLOVERDANE_ADDRESS_SANITIZER 1
#endif
#endif

namespace ploverdane_cli {
namespace {

// Exit statuses of a child that failed; the parent takes any status but 0 as failure, whatever
// text has arrived.
constexpr int EXIT_WORK_THREW = 3;
constexpr int EXIT_NOT_WRITTEN = 4;

using Clock = std::chrono::steady_clock;

// A pipe may take only part of the text at a time, so the rest is offered again until all is
// written.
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

void setLimit(int resource, rlim_t value)
{
    const struct rlimit limit {
        value, value
    };
    ::setrlimit(resource, &limit);
}

// The child keeps none of the command's ways: default signal actions (the
// command's stop handler removes the command's files), nothing to read,
// nowhere to write but the pipe, no core file, and an end of its own at the
// deadline should the parent be gone.
void becomeReader(int answerFd, const ReaderLimits& limits, pid_t parent)
{
#if defined(__linux__)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // The parent may have ended before prctl took effect, and then no death signal would come. A
    // changed parent pid shows that case.
    if (::getppid() != parent) ::_exit(EXIT_NOT_WRITTEN);
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP) std::signal(signal, SIG_DFL);
    // The signal mask is inherited too: a blocked SIGALRM would leave the alarm below without
    // effect.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // The answer's pipe may itself have one of these numbers if the command was started with a
    // standard stream closed, and must not be replaced.
    for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (null >= 0 && standard != answerFd) ::dup2(null, standard);
    // Rounded up past the deadline, so that the parent's own timeout normally comes first: 2500 ms
    // gives 2 + 1 = 3 seconds, and 3000 ms gives 4.
    const auto seconds = static_cast<rlim_t>(limits.deadline.count() / 1000 + 1);
    setLimit(RLIMIT_CORE, 0);
    // This limit concerns files, not pipes, so the answer can still be written.
    setLimit(RLIMIT_FSIZE, 0);
    setLimit(RLIMIT_CPU, seconds);
#if !defined(PLOVERDANE_ADDRESS_SANITIZER)
    setLimit(RLIMIT_AS, static_cast<rlim_t>(limits.memoryBytes));
#endif
    ::alarm(static_cast<unsigned>(seconds));
}

// Leaves only through _exit, so that neither the exit handlers nor the unflushed output buffers
// copied from the parent run a second time here.
[[noreturn]] void runChild(ReaderWork work, const std::string& argument, int answerFd, const ReaderLimits& limits,
                           pid_t parent)
{
    becomeReader(answerFd, limits, parent);
    std::string answer;
    try {
        answer = work(argument);
    } catch (...) {
        ::_exit(EXIT_WORK_THREW);
    }
    ::_exit(writeAll(answerFd, answer) ? 0 : EXIT_NOT_WRITTEN);
}

// For poll, where 0 means not to wait and a negative number would mean to wait forever. The cap of
// 3,600,000 keeps the value within an int.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60 * 60 * 1000));
}

// Reads the pipe until its end, the deadline or too much.
ReaderEnd readAnswer(int fd, Clock::time_point deadline, size_t limit, std::string& text)
{
    char buffer[16384];
    for (;;) {
        struct pollfd ready {
            fd, POLLIN, 0
        };
        const int polled = ::poll(&ready, 1, millisecondsUntil(deadline));
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return ReaderEnd::FAILED;
        if (polled == 0) return ReaderEnd::TIMED_OUT;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return ReaderEnd::FAILED;
        if (got == 0) return ReaderEnd::ANSWERED;
        // Checked before appending, so text never grows past the limit. With a limit of 100 and 90
        // bytes held, 10 more are taken, but 11 end the reading as TOO_LONG.
        if (text.size() + static_cast<size_t>(got) > limit) return ReaderEnd::TOO_LONG;
        text.append(buffer, static_cast<size_t>(got));
    }
}

} // namespace

struct StartedReader::Running {
    Running(Descriptor answerEnd, pid_t pid, Clock::time_point deadlineAt, size_t answerLimit)
        : answer(std::move(answerEnd)), child(pid), deadline(deadlineAt), answerBytes(answerLimit)
    {
    }

    Descriptor answer;
    Child child;
    Clock::time_point deadline;
    size_t answerBytes;
};

StartedReader::StartedReader(ReaderWork work, const std::string& argument, const ReaderLimits& limits)
{
    // Set before the fork, so the time runs from the start of the child and not from the call of
    // answer().
    const Clock::time_point deadline = Clock::now() + limits.deadline;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw HostError("cannot start the image's reader: " + systemErrorText(errno));
    Descriptor readEnd(ends[0]);
    // The parent's copy must not outlive this constructor: the pipe reaches its end only when no
    // process holds the write end any more.
    Descriptor writeEnd(ends[1]);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw HostError("cannot start the image's reader: " + systemErrorText(errno));
    if (pid == 0) runChild(work, argument, writeEnd.get(), limits, parent);
    running_ = std::make_unique<Running>(std::move(readEnd), pid, deadline, limits.answerBytes);
}

StartedReader::~StartedReader() = default;

// End of file alone does not prove success, since a child that crashes closes its pipe as well.
// Only exit status 0 within the deadline leaves the end as ANSWERED; after a failure the text may
// be incomplete.
ReaderAnswer StartedReader::answer()
{
    ReaderAnswer answer;
    answer.end = readAnswer(running_->answer.get(), running_->deadline, running_->answerBytes, answer.text);
    if (answer.end != ReaderEnd::ANSWERED) return answer;
    int status = 0;
    if (!running_->child.waitUntil(running_->deadline, status)) {
        answer.end = ReaderEnd::TIMED_OUT;
        return answer;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        answer.end = ReaderEnd::FAILED;
        answer.how = howChildEnded(status);
    }
    return answer;
}

namespace {

// A piece of the reader's work in a process of its own, which the reader
// waits for; it dies with the reader (the deadline's kill reaches it too).
class Piece {
public:
    Piece(const std::function<std::string(size_t)>& work, size_t index)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        answer_ = Descriptor(ends[0]);
        Descriptor writeEnd(ends[1]);
        const pid_t reader = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("no fork");
        if (pid_ == 0) {
#if defined(__linux__)
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
            if (::getppid() != reader) ::_exit(EXIT_NOT_WRITTEN);
            // The child has no use for the read end. If it kept a copy, writing after the reader
            // has gone could block on a full pipe instead of failing.
            answer_ = Descriptor(-1);
            std::string text;
            try {
                text = work(index);
            } catch (...) {
                ::_exit(EXIT_WORK_THREW);
            }
            ::_exit(writeAll(writeEnd.get(), text) ? 0 : EXIT_NOT_WRITTEN);
        }
    }
    ~Piece()
    {
        // Nothing is left to do once answer() has reaped the child. Otherwise the piece is killed
        // and reaped, so that an exception elsewhere leaves no process behind.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;

    // Its whole answer, once it has exited with status 0.
    std::string answer()
    {
        std::string text;
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(answer_.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw std::runtime_error("piece unread");
            if (got == 0) break;
            text.append(buffer, static_cast<size_t>(got));
        }
        int status = 0;
        // Reading to the end comes before this wait: a child with more text than the pipe holds
        // cannot exit until it is read.
        while (::waitpid(pid_, &status, 0) < 0)
            if (errno != EINTR) throw std::runtime_error("piece lost");
        // After the reaping the system may give this pid to another process, which the destructor
        // must not kill.
        pid_ = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("piece failed");
        return text;
    }

private:
    Descriptor answer_{-1};
    pid_t pid_ = 0;
};

} // namespace

// All pieces are started before the first answer is read, so they work at the same time, and the
// answers come back in index order. A later piece may pause on a full pipe until its turn. If one
// fails, the exception destroys the vector and thereby ends the others.
std::vector<std::string> readerPiecesSideBySide(size_t count, const std::function<std::string(size_t)>& work)
{
    std::vector<std::unique_ptr<Piece>> pieces;
    for (size_t i = 0; i < count; ++i) pieces.push_back(std::make_unique<Piece>(work, i));
    std::vector<std::string> answers;
    for (const auto& piece : pieces) answers.push_back(piece->answer());
    return answers;
}

// Does the work in this very process, without a fork or limits, and writes the answer to standard
// output. The result is meant as an exit status; an exception from the work goes on to the caller.
int answerForParent(ReaderWork work, const std::string& argument)
{
    return writeAll(STDOUT_FILENO, work(argument)) ? 0 : EXIT_NOT_WRITTEN;
}

} // namespace ploverdane_cli
