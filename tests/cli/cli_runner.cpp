/*
 * Starts the ploverdane program as a child process, collects its output and exit status under a
 * deadline, and prepares or describes the folders it works on. Options become wrapper commands in
 * argv and changes to the environment; posix_spawn then starts the result with standard output
 * going to a file and standard error to a pipe. The pipe is read to its end before the child is
 * waited for, so a talkative program cannot block on a full pipe. In CliProcess, pid_ is positive
 * while the child is still to be collected and -1 afterwards, which keeps the destructor from
 * signalling a process id that may have been reused.
 */
#include "cli/cli_runner.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/platform.h"
#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace ploverdane_test {
namespace {

// rfind with position 0 is a prefix test, so PLOVERDANE_FAULTS_TRACE matches as well as
// PLOVERDANE_FAULTS itself.
bool isControlledVariable(const std::string& name)
{
    return name == "PLOVERDANE_LOG" || name == "LD_PRELOAD" || name.rfind("PLOVERDANE_FAULTS", 0) == 0;
}

std::vector<std::string> childEnvironment(const Environment& extra)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        // A name in extra is dropped from the inherited part, so the child sees one entry for it
        // and not two with different values. Controlled variables reach the child through extra
        // alone.
        if (isControlledVariable(name) || extra.count(name)) continue;
        env.push_back(variable);
    }
    for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
    return env;
}

// The result points into the strings themselves, so the vector must stay alive and unchanged until
// posix_spawn has returned. The closing null is how exec finds the end of the array.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// A program run as another user must be reachable by that user, but the
// build folder may lie below one that only its owner can enter (a clone in
// a folder from mktemp -d). So the program, its library (found through
// $ORIGIN/../LIBDIR, lib/x86_64-linux-gnu in a Debian build) and the fault
// interposer are copied, once, into a folder anyone can enter, and removed
// when the tests end.
class CopyForAnyone {
public:
    CopyForAnyone() : dir_(makeUniqueDir("ploverdane-cli-for-anyone-"))
    {
        fs::create_directories(dir_ / "bin");
        fs::create_directories(libDir());
        fs::copy_file(PLOVERDANE_CLI_PATH, program());
        const fs::path library(PLOVERDANE_LIBRARY_PATH);
        fs::copy_file(library, libDir() / library.filename());
        fs::copy_file(PLOVERDANE_FAULT_SHIM_PATH, shim());
        // Entering a file's folder needs search permission on the folders above it too, so the
        // library path is walked part by part: lib/x86_64-linux-gnu adds dir_/lib and then
        // dir_/lib/x86_64-linux-gnu. The mode is set outright to 0755, whatever the umask left.
        std::vector<fs::path> folders{dir_, dir_ / "bin"};
        fs::path libFolder = dir_;
        for (const fs::path& part : fs::path(PLOVERDANE_INSTALL_LIBDIR)) folders.push_back(libFolder /= part);
        for (const fs::path& folder : folders)
            fs::permissions(folder,
                            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    }
    ~CopyForAnyone()
    {
        // The overload with an error code does not throw for a file that cannot be removed, which
        // would end the test process from inside a destructor.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    CopyForAnyone(const CopyForAnyone&) = delete;
    CopyForAnyone& operator=(const CopyForAnyone&) = delete;

    fs::path program() const { return dir_ / "bin" / "ploverdane"; }
    fs::path libDir() const { return dir_ / PLOVERDANE_INSTALL_LIBDIR; }
    fs::path shim() const { return libDir() / fs::path(PLOVERDANE_FAULT_SHIM_PATH).filename(); }

private:
    fs::path dir_;
};

const CopyForAnyone& copyForAnyone()
{
    // Made at the first call, so a suite that never sets options.user copies nothing; destroyed at
    // normal exit, which removes the folder.
    static const CopyForAnyone copy;
    return copy;
}

// The interposer as the program's user can load it.
Environment environmentFor(Environment env, const CliOptions& options)
{
    // Only the build folder's interposer path is swapped for the copy; another LD_PRELOAD value
    // passes through. env is a copy, so the caller's map keeps the original path.
    auto preload = env.find("LD_PRELOAD");
    if (options.user && preload != env.end() && preload->second == PLOVERDANE_FAULT_SHIM_PATH)
        preload->second = copyForAnyone().shim().string();
    return env;
}

// Builds a chain in which one wrapper starts the next. User 1000 with a limit of 4096 gives
// setpriv --reuid=1000 --regid=1000 --clear-groups -- prlimit --fsize=4096 -- program args. Each
// "--" keeps the wrapper from reading the options that follow as its own. The paths are absolute
// because posix_spawn does not search PATH.
std::vector<std::string> commandLine(const std::vector<std::string>& args, const CliOptions& options)
{
    std::vector<std::string> argv;
    if (options.user) {
        const std::string id = std::to_string(*options.user);
        argv = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
    }
    if (options.fileSizeLimit != 0)
        argv.insert(argv.end(), {"/usr/bin/prlimit", "--fsize=" + std::to_string(options.fileSizeLimit), "--"});
    // With --fork, unshare stays as the parent and the program is its child, so the process id
    // that CliProcess holds is that of unshare.
    if (options.processIdOne) argv.insert(argv.end(), {"/usr/bin/unshare", "--pid", "--fork", "--"});
    argv.push_back(options.user ? copyForAnyone().program().string() : PLOVERDANE_CLI_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative: poll takes a negative timeout as no limit at all. A deadline already past
    // gives 0, which still lets poll report data that is ready.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Appends what fd gives to text until its end; false when the deadline
// came first.
bool readUntilEnd(int fd, std::string& text, Clock::time_point deadline)
{
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // The time left is worked out anew in each round, so an interrupted poll does not start
        // the full wait again.
        const int polled = ::poll(&ready, 1, millisecondsUntil(deadline));
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) return false;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // 0 is the end of the pipe, reached once every copy of the writing end is closed, those
        // held by the program's own children included. A read error counts as the end too.
        if (got <= 0) return true;
        text.append(buffer, static_cast<size_t>(got));
    }
}

// waitpid with a deadline: the pid, 0 when the deadline came first, or -1.
pid_t waitBefore(pid_t pid, int& status, int options, Clock::time_point deadline)
{
    for (;;) {
        // waitpid has no timeout of its own, so it is asked without blocking every 2 ms. It is
        // asked before the clock is checked, so a child that has already ended is collected even
        // when the deadline has passed.
        const pid_t got = ::waitpid(pid, &status, options | WNOHANG);
        if (got != 0 && !(got < 0 && errno == EINTR)) return got;
        if (Clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A hung program fails its test at once instead of at CTest's timeout.
void killHung(pid_t pid, const char* waitingFor)
{
    // ADD_FAILURE records the failure without leaving the function, so the kill and the wait still
    // happen. SIGKILL also ends a stopped process, and the wait leaves no zombie behind.
    ADD_FAILURE() << "ploverdane " << waitingFor << " before the test's time limit; killed";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const Environment& env, const CliOptions& options)
    : outputs_(makeUniqueDir("ploverdane-cli-out-"))
{
    outFile_ = (outputs_ / "out").string();
    std::vector<std::string> argv = commandLine(args, options);
    std::vector<std::string> envp = childEnvironment(environmentFor(env, options));
    std::vector<char*> argvPointers = pointers(argv), envPointers = pointers(envp);
    int errPipe[2], outPipe[2] = {-1, -1};
    // Both ends close on exec, so the child keeps just the copies that adddup2 puts on descriptors
    // 1 and 2; dup2 does not pass the flag on to a copy.
    if (::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    if (options.brokenStdout && ::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    // Closed before the program starts: closed after, a program quicker
    // than us could fill the pipe before it breaks.
    if (options.brokenStdout) ::close(outPipe[0]);

    // An ignored signal stays ignored across exec: the write past the limit
    // then fails with EFBIG instead of killing the program.
    std::vector<int> ignored = options.ignoredSignals;
    if (options.fileSizeLimit != 0) ignored.push_back(SIGXFSZ);
    // Ignored here for the moment of the spawn, which hands that on.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    std::vector<struct sigaction> previous(ignored.size());
    // From here until the handlers are put back, this process ignores these signals as well.
    for (size_t i = 0; i < ignored.size(); ++i) sigaction(ignored[i], &ignore, &previous[i]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // finish reads outFile_ back, so pointing it at the caller's file returns the earlier content
    // together with the new. That file must exist: it is opened without O_CREAT.
    if (!options.appendOutputTo.empty()) outFile_ = options.appendOutputTo.string();
    if (options.brokenStdout) posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    else if (!options.appendOutputTo.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outFile_.c_str(), O_WRONLY | O_APPEND, 0);
    else posix_spawn_file_actions_addopen(&actions, 1, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order they were added, so descriptor 1 already leads to its final
    // place when it is duplicated onto 2. With errorToOutput nothing in the program holds the
    // pipe, and reading it ends without data.
    posix_spawn_file_actions_adddup2(&actions, options.errorToOutput ? 1 : errPipe[1], 2);
    // A process group of its own: were it in ours and ours orphaned (a
    // suite started in the background), the kernel would send SIGHUP to a
    // program that a test keeps stopped as soon as another process exits.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned =
        posix_spawn(&pid_, argv[0].c_str(), &actions, &attributes, argvPointers.data(), envPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Put back in reverse, for a signal listed twice: if SIGXFSZ is in ignoredSignals and a size
    // limit adds it again, the second saved handler is already SIG_IGN, and the first one, the
    // original, has to be restored last.
    for (size_t i = ignored.size(); i-- > 0;) sigaction(ignored[i], &previous[i], nullptr);
    ::close(errPipe[1]);
    errPipe_ = errPipe[0];
    if (options.brokenStdout) {
        ::close(outPipe[1]);
    }
    // posix_spawn returns the error number instead of setting errno. It speaks for the first
    // command in the chain; when a wrapper starts but cannot run the program, that shows in the
    // wrapper's exit status.
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error(std::string("cannot start ploverdane: ") + std::strerror(spawned));
    }
}

CliProcess::~CliProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (errPipe_ >= 0) ::close(errPipe_);
    std::error_code ignored;
    // Removes the output file made here; a file given as appendOutputTo is the caller's and stays.
    fs::remove_all(outputs_, ignored);
}

bool CliProcess::waitForErr(const std::string& text)
{
    const Clock::time_point deadline = Clock::now() + CHILD_WAIT_LIMIT;
    char buffer[256];
    // The search covers everything read since the start, so text split over two reads is found,
    // and text that has already arrived returns at once without waiting for a second occurrence.
    while (err_.find(text) == std::string::npos) {
        pollfd ready{errPipe_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, millisecondsUntil(deadline));
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) {
            ADD_FAILURE() << "ploverdane did not write \"" << text << "\" in time; it wrote \"" << err_ << '"';
            return false;
        }
        const ssize_t got = ::read(errPipe_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        err_.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

bool CliProcess::waitUntilStopped()
{
    int status = 0;
    // Without WUNTRACED waitpid reports only children that have ended, and a stopped one would
    // look as if it were still running.
    const pid_t got = waitBefore(pid_, status, WUNTRACED, Clock::now() + CHILD_WAIT_LIMIT);
    if (got == 0) {
        killHung(pid_, "did not stop");
        pid_ = -1;
        return false;
    }
    if (got != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    // The exit status is consumed here, so a later finish returns the output with exitStatus -1
    // and signal 0.
    pid_ = -1; // ended: nothing left to wait for
    return false;
}

// Call it only while the child is held, as after waitUntilStopped returned true: with pid_ at -1,
// kill addresses every process this one may signal.
void CliProcess::resume() { ::kill(pid_, SIGCONT); }

CliResult CliProcess::finish(std::chrono::seconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    // One deadline covers both the reading and the wait below. If standard error has not ended by
    // then, the wait is skipped and the program is killed.
    const bool ended = readUntilEnd(errPipe_, err_, deadline);
    int status = 0;
    CliResult result;
    if (pid_ > 0) {
        const pid_t got = ended ? waitBefore(pid_, status, 0, deadline) : 0;
        if (got == 0) {
            killHung(pid_, "did not end");
            status = SIGKILL; // as WIFSIGNALED reads it
        }
        pid_ = -1;
        if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    // A device (/dev/full) has nothing to read back.
    if (fs::is_regular_file(outFile_)) result.out = readFileText(outFile_);
    // Includes what waitForErr has already read, so the caller gets standard error from its
    // beginning.
    result.err = err_;
    return result;
}

// The reverse of CliProcess: standard output is drained through the pipe while standard error goes
// to a file, so neither can fill up and block the program.
CliResult runCliIntoPipe(const std::vector<std::string>& args)
{
    TempDir outputs;
    const std::string errFile = outputs.file("err");
    std::vector<std::string> argv{PLOVERDANE_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = childEnvironment({});
    std::vector<char*> argvPointers = pointers(argv), envPointers = pointers(envp);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    CliResult result;
    const Clock::time_point deadline = Clock::now() + CHILD_WAIT_LIMIT;
    const bool ended = readUntilEnd(pipeEnds[0], result.out, deadline);
    ::close(pipeEnds[0]);
    // Checked this late so that the pipe is closed before the throw. Without a child nobody holds
    // the writing end, and the read above returned at once.
    if (spawned != 0) throw std::runtime_error(std::string("cannot start ploverdane: ") + std::strerror(spawned));
    int status = 0;
    const pid_t got = ended ? waitBefore(pid, status, 0, deadline) : 0;
    if (got == 0) {
        killHung(pid, "did not end");
        // A raw wait status keeps the signal number in its low seven bits, so 9 reads as ended by
        // signal 9.
        status = SIGKILL;
    } else if (got != pid) {
        throw std::runtime_error("cannot wait for ploverdane");
    }
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.err = readFileText(errFile);
    return result;
}

CliResult runCli(const std::vector<std::string>& args, const Environment& env, const CliOptions& options)
{
    // The temporary CliProcess lives until finish has returned its result; its destructor then
    // removes the output folder.
    return CliProcess(args, env, options).finish();
}

Environment withFaults(const std::string& faults, const fs::path& trace)
{
    // environmentFor compares with exactly this path to decide whether a run as another user needs
    // the copied interposer.
    Environment env{{"LD_PRELOAD", PLOVERDANE_FAULT_SHIM_PATH}, {"PLOVERDANE_FAULTS", faults}};
    if (!trace.empty()) env["PLOVERDANE_FAULTS_TRACE"] = trace.string();
    return env;
}

std::vector<TracedCall> readTrace(const fs::path& trace)
{
    std::vector<TracedCall> calls;
    std::istringstream lines(readFileText(trace));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        TracedCall call;
        // Words are split at white space: "rename 3 a b" gives call rename, number 3 and arguments
        // a and b. A path containing a space would come out as two arguments.
        words >> call.call >> call.number;
        for (std::string argument; words >> argument;) call.arguments.push_back(argument);
        calls.push_back(call);
    }
    return calls;
}

fs::path copySample(const std::string& name, const fs::path& dir)
{
    const fs::path target = dir / name;
    // No overwrite option is given, so copying onto files that already exist throws instead of
    // mixing two samples.
    fs::copy(fs::path(PLOVERDANE_SAMPLES_DIR) / name, target, fs::copy_options::recursive);
    return target;
}

BuiltSet builtSetOf(const fs::path& videoTs)
{
    // For files a set may lack: a missing one is recorded as no value, while the IFO and BUP paths
    // are filled in without a check.
    auto existing = [&](const std::string& name) -> std::optional<fs::path> {
        if (!fs::exists(videoTs / name)) return std::nullopt;
        return videoTs / name;
    };
    auto vtsName = [](unsigned t, unsigned k, const char* extension) {
        char name[16];
        std::snprintf(name, sizeof name, "VTS_%02u_%u.%s", t, k, extension);
        return std::string(name);
    };
    BuiltSet set;
    set.dir = videoTs;
    set.vmg = {videoTs / "VIDEO_TS.IFO", videoTs / "VIDEO_TS.BUP", existing("VIDEO_TS.VOB"), {}, true};
    // Title sets are counted from 1 up to the first missing IFO: with VTS_01_0.IFO and
    // VTS_03_0.IFO present, only the first is listed. The title VOBs below stop at their first gap
    // in the same way, and at 9, the last single digit.
    for (unsigned t = 1; fs::exists(videoTs / vtsName(t, 0, "IFO")); ++t) {
        DomainFiles vts{
            videoTs / vtsName(t, 0, "IFO"), videoTs / vtsName(t, 0, "BUP"), existing(vtsName(t, 0, "VOB")), {}, true};
        for (unsigned k = 1; k <= 9 && fs::exists(videoTs / vtsName(t, k, "VOB")); ++k)
            vts.titleVobs.push_back(videoTs / vtsName(t, k, "VOB"));
        set.titleSets.push_back(vts);
    }
    return set;
}

// Looks at the folder's direct entries only. The map orders them by name, so two states compare
// equal whatever order the directory iterator gives. Times and owners are not part of a state.
std::map<std::string, std::string> folderState(const fs::path& folder)
{
    std::map<std::string, std::string> state;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // lstat describes a symbolic link itself and not its target, so replacing a file by a link
        // shows in the mode. st_mode carries the file type too: a regular file with 0644 reads as
        // 100644.
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        const std::string content = readFileText(entry.path());
        // FNV-1a: short enough to read in a failure, and no two test files collide.
        uint64_t digest = 1469598103934665603ull;
        // The byte must be unsigned: a signed one from 0x80 up would be sign-extended and alter
        // the upper bits of the digest. The product wraps modulo 2^64, as the hash intends.
        for (unsigned char c : content) digest = (digest ^ c) * 1099511628211ull;
        char text[80];
        std::snprintf(text, sizeof text, "mode %o, %zu bytes, fnv %016llx", static_cast<unsigned>(info.st_mode),
                      content.size(), static_cast<unsigned long long>(digest));
        state[entry.path().filename().string()] = text;
    }
    return state;
}

std::string ownStartTime()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // Field 2 is the command name in parentheses and may itself hold spaces or a ')', so counting
    // starts after the last ')'. The first word read there is field 3, and the twentieth is field
    // 22.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    return field;
}

} // namespace ploverdane_test
