#include "cli/cli_runner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace ploverdane_test {
namespace {

std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& extra)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (name == "PLOVERDANE_LOG" || name == "PLOVERDANE_CLI_STOP_AT" || extra.count(name)) continue;
        env.push_back(variable);
    }
    for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

CliResult runCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                 uint64_t fileSizeLimit)
{
    TempDir outputs;
    const std::string outFile = outputs.file("out"), errFile = outputs.file("err");
    std::vector<std::string> argv;
    if (fileSizeLimit != 0) argv = {"/usr/bin/prlimit", "--fsize=" + std::to_string(fileSizeLimit), "--"};
    argv.push_back(PLOVERDANE_CLI_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    // An ignored signal stays ignored across exec: the write past the limit
    // then fails with EFBIG instead of killing the program.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    if (fileSizeLimit != 0) sigaction(SIGXFSZ, &ignore, &previous);
    std::vector<std::string> envp = childEnvironment(env);
    std::vector<char*> argvPointers = pointers(argv), envPointers = pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (fileSizeLimit != 0) sigaction(SIGXFSZ, &previous, nullptr);
    if (spawned != 0) throw std::runtime_error(std::string("cannot start ploverdane: ") + std::strerror(spawned));

    int status = 0;
    if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("cannot wait for ploverdane");
    CliResult result;
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = readFileText(outFile);
    result.err = readFileText(errFile);
    return result;
}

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
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        result.out.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    if (spawned != 0) throw std::runtime_error(std::string("cannot start ploverdane: ") + std::strerror(spawned));
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("cannot wait for ploverdane");
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.err = readFileText(errFile);
    return result;
}

fs::path copySample(const std::string& name, const fs::path& dir)
{
    const fs::path target = dir / name;
    fs::copy(fs::path(PLOVERDANE_SAMPLES_DIR) / name, target, fs::copy_options::recursive);
    return target;
}

BuiltSet builtSetOf(const fs::path& videoTs)
{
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
    for (unsigned t = 1; fs::exists(videoTs / vtsName(t, 0, "IFO")); ++t) {
        DomainFiles vts{videoTs / vtsName(t, 0, "IFO"), videoTs / vtsName(t, 0, "BUP"),
                        existing(vtsName(t, 0, "VOB")), {}, true};
        for (unsigned k = 1; k <= 9 && fs::exists(videoTs / vtsName(t, k, "VOB")); ++k)
            vts.titleVobs.push_back(videoTs / vtsName(t, k, "VOB"));
        set.titleSets.push_back(vts);
    }
    return set;
}

std::map<std::string, std::string> folderState(const fs::path& folder)
{
    std::map<std::string, std::string> state;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        const std::string content = readFileText(entry.path());
        // FNV-1a: short enough to read in a failure, and no two test files collide.
        uint64_t digest = 1469598103934665603ull;
        for (unsigned char c : content) digest = (digest ^ c) * 1099511628211ull;
        char text[80];
        std::snprintf(text, sizeof text, "mode %o, %zu bytes, fnv %016llx", static_cast<unsigned>(info.st_mode),
                      content.size(), static_cast<unsigned long long>(digest));
        state[entry.path().filename().string()] = text;
    }
    return state;
}

} // namespace ploverdane_test
