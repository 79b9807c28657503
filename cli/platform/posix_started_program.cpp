/*
 * Starts another program with posix_spawn and collects what it writes to standard output. The
 * constructor makes a pipe, has a Handing describe the child's descriptors and signals, and
 * spawns; Running then keeps the pipe's read end and the child. answer() reads the pipe to its end
 * before it waits for the exit, and gives the text back only when the exit status is 0.
 */
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/held_folder.h"
#include "platform/posix_child.h"
#include "platform/posix_descriptor.h"
#include "platform/started_program.h"
#if defined(__linux__)
#include <sys/prctl.h>
#endif

extern char** environ;

namespace ploverdane_cli {
namespace {

[[noreturn]] void cannotStart(const std::filesystem::path& program, int error)
{
    throw HostError("cannot start a program: " + systemErrorText(error), program);
}

// What the started program gets: the answer's pipe as its standard output,
// /dev/null as the others, the folder as HANDED_FOLDER_DESCRIPTOR; every
// other descriptor of the command is close-on-exec.
class Handing {
public:
    Handing(int answerFd, const HeldFolder* folder)
        // A copy above the standard three and the one handed down: a dup2 onto
        // itself would leave the folder close-on-exec.
        : folder_(folder == nullptr ? -1 : ::fcntl(folder->descriptor(), F_DUPFD_CLOEXEC, HANDED_FOLDER_DESCRIPTOR + 1))
    {
        // Checked before anything is initialised: the destructor does not run for a constructor
        // that throws, so actions_ would never be destroyed.
        if (folder != nullptr && !folder_)
            throw HostError("cannot hand the folder down: " + systemErrorText(errno), folder->path());
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions_, answerFd, STDOUT_FILENO);
        ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The actions run in the order they are added. This one comes last because the pipe's
        // write end may itself have the number HANDED_FOLDER_DESCRIPTOR; by now it is copied to
        // standard output.
        if (folder_) ::posix_spawn_file_actions_adddup2(&actions_, folder_.get(), HANDED_FOLDER_DESCRIPTOR);
        // Default actions and no signal blocked: the command's stop handler
        // is the command's, and its blocked signals are its own business.
        ::posix_spawnattr_init(&attributes_);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~Handing()
    {
        ::posix_spawnattr_destroy(&attributes_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }
    Handing(const Handing&) = delete;
    Handing& operator=(const Handing&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    Descriptor folder_;
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

} // namespace

std::filesystem::path thisProgram() { return "/proc/self/exe"; }

// Acts on the process that calls it, so it is for the started program to call: the kernel then
// kills it when its starter ends. Outside Linux it does nothing.
void endWithStarter()
{
#if defined(__linux__)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

struct StartedProgram::Running {
    Descriptor answer;
    Child child;
};

StartedProgram::StartedProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                               const HeldFolder* folder)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) cannotStart(program, errno);
    Descriptor readEnd(ends[0]);
    // The parent's copy closes when the constructor returns; if it stayed open, answer() would
    // wait for the pipe's end forever.
    const Descriptor writeEnd(ends[1]);
    // For arguments {"a", "b"} this gives the program's path, "a", "b" and the closing null; the
    // pointers borrow the caller's strings.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const Handing handing(writeEnd.get(), folder);
    pid_t pid = 0;
    // posix_spawn returns its error rather than setting errno.
    const int error =
        ::posix_spawn(&pid, program.c_str(), handing.actions(), handing.attributes(), argv.data(), environ);
    if (error != 0) cannotStart(program, error);
    running_.reset(new Running{std::move(readEnd), Child(pid)});
}

StartedProgram::~StartedProgram() = default;

std::string StartedProgram::answer()
{
    std::string text;
    char buffer[16384];
    // Read first, wait after: a child with more output than the pipe holds blocks in its write and
    // would never exit.
    for (;;) {
        const ssize_t got = ::read(running_->answer.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    const std::optional<int> status = running_->child.waitForEnd();
    if (!status) throw HostError("a program the command started was lost: " + systemErrorText(errno));
    // An empty text with status 0 still counts as an answer.
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        throw HostError("a program the command started ended without its answer (" + howChildEnded(*status) + ")");
    return text;
}

} // namespace ploverdane_cli
