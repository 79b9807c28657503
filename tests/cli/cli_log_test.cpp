// `--log FILE` and PLOVERDANE_LOG at every kind of target: the report is a
// copy that the program writes after the run, never into the set, never by
// reading what it names, and in fix before anything in the set changes.
#include <fstream>
#include <functional>
#include <set>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "cli/cli_json.h"
#include "cli/cli_runner.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

// A copy of the stale sample and a folder elsewhere for logs.
struct Scene {
    fs::path set; // holds VIDEO_TS
    fs::path videoTs;
    fs::path elsewhere;
};

// Where the report must end up.
enum class Lands {
    NOWHERE,   // refused or failed: no report anywhere
    AT_TARGET, // a regular file at the path named
    ON_STDOUT, // ahead of the program's own output
    IN_READER, // read from the FIFO by the test
    DISCARDED, // /dev/zero takes it
};

// One row of the table test. In the rows below, status 2 goes with an error text and
// Lands::NOWHERE, while 0 and 1 go with an empty error text and a place where the report went.
struct LogCase {
    const char* name;
    const char* command;
    // Gives the path to name, and may first create the link, FIFO or file there. It therefore runs
    // once per round, before the test looks at the target or records the folder.
    std::function<std::string(const Scene&)> target;
    // True hands the target over in PLOVERDANE_LOG and leaves --log off the command line.
    bool viaEnvironment;
    // 0 is a fix that succeeded, 1 a check that ran and found the stale set in need of a fix, 2 a
    // run that was refused or failed.
    int status;
    // After "ploverdane <command>: <target>: "; empty when there is none.
    const char* errorAfterTarget;
    Lands lands;
};

// The opening line must be at the very first byte, but the closing line may stand anywhere after
// it, because on standard output the program's own summary follows the report.
bool looksLikeReport(const std::string& text)
{
    return text.rfind("BEGIN Ploverdane\n", 0) == 0 && text.find("\nEND Ploverdane\n") != std::string::npos;
}

std::string inVideoTs(const Scene& s, const char* name) { return (s.videoTs / name).string(); }

// The link has its own name in another folder, yet the expected error speaks of VIDEO_TS.IFO.
// Comparing paths cannot find that out; only the identity of the file behind the name can.
std::string hardLinkElsewhere(const Scene& s)
{
    fs::create_hard_link(s.videoTs / "VIDEO_TS.IFO", s.elsewhere / "ifo-link");
    return (s.elsewhere / "ifo-link").string();
}

// Here the name resolves to a file of the set only when the link is followed, and the expected
// error gives the name at its end, VTS_01_0.BUP, not bup-link.
std::string symlinkElsewhere(const Scene& s)
{
    fs::create_symlink(s.videoTs / "VTS_01_0.BUP", s.elsewhere / "bup-link");
    return (s.elsewhere / "bup-link").string();
}

// Only creates the node. The test opens the reading end itself before it starts the program.
std::string fifoElsewhere(const Scene& s)
{
    const fs::path fifo = s.elsewhere / "fifo";
    if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO");
    return fifo.string();
}

std::string unreadFifoElsewhere(const Scene& s)
{
    const fs::path fifo = s.elsewhere / "unread-fifo";
    if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO");
    return fifo.string();
}

std::string danglingLinkElsewhere(const Scene& s)
{
    fs::create_symlink(s.elsewhere / "no-such-report.txt", s.elsewhere / "dangling");
    return (s.elsewhere / "dangling").string();
}

// The mode 0640 is set explicitly so that it differs from what a new file gets under the common
// umask 022, which is 0644. A report that replaced the file without keeping its mode would then be
// noticed.
std::string existingFileElsewhere(const Scene& s)
{
    const fs::path file = s.elsewhere / "old-report.txt";
    std::ofstream(file) << "an older report\n";
    fs::permissions(file, fs::perms(0640));
    return file.string();
}

// The option goes between the command and the set, as in "check --log FILE DIR"; through the
// variable only "check DIR" remains.
std::vector<std::string> argsFor(const LogCase& c, const Scene& s, const std::string& target)
{
    std::vector<std::string> args{c.command};
    if (!c.viaEnvironment) args.insert(args.end(), {"--log", target});
    args.push_back(s.set.string());
    return args;
}

// The umask can only be read by setting it, so it is cleared and put back at once. A file created
// by another thread in between would get too wide a mode. With mask 022 the result is 0666 & ~022
// = 0644.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The report's copy is renamed onto its name only once synced: a power cut
// never leaves an empty or torn report in place of the old one.
void expectSyncedBeforeRenamedOnto(const std::vector<TracedCall>& calls, const fs::path& name)
{
    std::set<std::string> synced;
    int renamed = 0;
    for (const TracedCall& call : calls) {
        if (call.call == "fsync" && !call.arguments.empty()) synced.insert(call.arguments[0]);
        if (call.call != "rename" || call.arguments.size() != 2 || fs::path(call.arguments[1]).filename() != name)
            continue;
        EXPECT_EQ(synced.count(call.arguments[0]), 1u) << "renamed unsynced: " << call.arguments[0];
        ++renamed;
    }
    EXPECT_EQ(renamed, 1) << "the report is put in place by one rename";
}

// The folder a fix leaves behind, from an untouched copy.
std::map<std::string, std::string> fixedState()
{
    // The temporary folder goes away on return; what is returned is the recorded state, which does
    // not need it.
    TempDir dir;
    const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
    // Throws because gtest's ASSERT macros cannot be used in a function that returns a value, and
    // comparing against a failed fix would mean nothing.
    if (runCli({"fix", videoTs.string()}).exitStatus != 0) throw std::runtime_error("the reference fix failed");
    return folderState(videoTs);
}

} // namespace

TEST(CliLog, EachKindOfTargetGetsTheReportOrIsRefusedAndTheSetChangesOnlyByTheFix)
{
    const LogCase cases[] = {
        {"a title VOB of the set", "check", [](const Scene& s) { return inVideoTs(s, "VTS_01_1.VOB"); }, false, 2,
         "--log names a file of the set (VTS_01_1.VOB); the report is never written there", Lands::NOWHERE},
        {"an IFO of the set", "fix", [](const Scene& s) { return inVideoTs(s, "VIDEO_TS.IFO"); }, false, 2,
         "--log names a file of the set (VIDEO_TS.IFO); the report is never written there", Lands::NOWHERE},
        {"a BUP of the set", "fix", [](const Scene& s) { return inVideoTs(s, "VTS_03_0.BUP"); }, false, 2,
         "--log names a file of the set (VTS_03_0.BUP); the report is never written there", Lands::NOWHERE},
        {"a BUP of the set through the variable", "fix", [](const Scene& s) { return inVideoTs(s, "VTS_01_0.BUP"); },
         true, 2, "PLOVERDANE_LOG names a file of the set (VTS_01_0.BUP); the report is never written there",
         Lands::NOWHERE},
        {"a hard link elsewhere to an IFO", "check", hardLinkElsewhere, false, 2,
         "--log names a file of the set (VIDEO_TS.IFO); the report is never written there", Lands::NOWHERE},
        {"a symbolic link elsewhere to a BUP", "fix", symlinkElsewhere, false, 2,
         "--log names a file of the set (VTS_01_0.BUP); the report is never written there", Lands::NOWHERE},
        {"a new file inside the set's folder", "check", [](const Scene& s) { return inVideoTs(s, "report.txt"); },
         false, 2, "--log names a place inside the set's folder; the report is never written there", Lands::NOWHERE},
        {"the set's folder", "fix", [](const Scene& s) { return s.videoTs.string(); }, false, 2,
         "--log names a folder, not a file", Lands::NOWHERE},
        {"the folder that holds it", "check", [](const Scene& s) { return s.set.string(); }, false, 2,
         "--log names a folder, not a file", Lands::NOWHERE},
        {"a file in a folder that does not exist", "fix",
         [](const Scene& s) { return (s.elsewhere / "no-such" / "report.txt").string(); }, false, 2,
         "there is no folder to write the report in (--log): No such file or directory", Lands::NOWHERE},
        {"/dev/full under check", "check", [](const Scene&) { return std::string("/dev/full"); }, false, 2,
         "cannot write the report (--log): No space left on device", Lands::NOWHERE},
        {"/dev/full under fix: nothing is replaced", "fix", [](const Scene&) { return std::string("/dev/full"); },
         false, 2, "cannot write the report (--log): No space left on device", Lands::NOWHERE},
        {"/dev/full through the variable", "fix", [](const Scene&) { return std::string("/dev/full"); }, true, 2,
         "cannot write the report (PLOVERDANE_LOG): No space left on device", Lands::NOWHERE},
        {"/dev/zero, which is never read", "check", [](const Scene&) { return std::string("/dev/zero"); }, false, 1, "",
         Lands::DISCARDED},
        {"a FIFO that no program reads", "fix", unreadFifoElsewhere, false, 2,
         "--log names a FIFO that no program reads; start its reader first", Lands::NOWHERE},
        {"a symbolic link that leads nowhere", "check", danglingLinkElsewhere, false, 2,
         "--log names a symbolic link that leads nowhere; the report is never written through it", Lands::NOWHERE},
        {"a FIFO", "check", fifoElsewhere, false, 1, "", Lands::IN_READER},
        {"a FIFO under fix", "fix", fifoElsewhere, false, 0, "", Lands::IN_READER},
        {"standard output", "check", [](const Scene&) { return std::string("-"); }, false, 1, "", Lands::ON_STDOUT},
        {"a new file elsewhere", "check", [](const Scene& s) { return (s.elsewhere / "report.txt").string(); }, false,
         1, "", Lands::AT_TARGET},
        {"an existing file elsewhere", "fix", existingFileElsewhere, false, 0, "", Lands::AT_TARGET},
        {"a new file elsewhere through the variable", "fix",
         [](const Scene& s) { return (s.elsewhere / "report.txt").string(); }, true, 0, "", Lands::AT_TARGET},
    };
    const auto fixed = fixedState();
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir, elsewhere, tmp, traceDir;
        const Scene scene{copySample("stale", dir.path()), dir.path() / "stale" / "VIDEO_TS", elsewhere.path()};
        const std::string target = c.target(scene);
        struct stat targetInfo {};
        const bool existed = ::stat(target.c_str(), &targetInfo) == 0;
        const mode_t oldMode = targetInfo.st_mode;
        // The program's open for writing finds a reader and does not wait.
        int reader = -1;
        if (c.lands == Lands::IN_READER) reader = ::open(target.c_str(), O_RDONLY | O_NONBLOCK);
        const auto before = folderState(scene.videoTs);

        const fs::path trace = traceDir.path() / "trace";
        Environment env = withFaults("", trace);
        env["TMPDIR"] = tmp.path().string();
        if (c.viaEnvironment) env["PLOVERDANE_LOG"] = target;
        const CliResult result = runCli(argsFor(c, scene, target), env);

        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        if (*c.errorAfterTarget != '\0') {
            EXPECT_EQ(result.err,
                      "ploverdane " + std::string(c.command) + ": " + target + ": " + c.errorAfterTarget +
                          " (error 100, CLI_HOST_FAILURE)\n");
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_EQ(result.err, "");
        }
        const bool fixedIt = std::string(c.command) == "fix" && c.status == 0;
        EXPECT_EQ(folderState(scene.videoTs), fixedIt ? fixed : before);
        EXPECT_TRUE(fs::is_empty(tmp.path())) << "the private report was left behind";

        switch (c.lands) {
        case Lands::NOWHERE:
        case Lands::DISCARDED: break;
        case Lands::AT_TARGET: {
            EXPECT_TRUE(looksLikeReport(readFileText(target))) << readFileText(target);
            struct stat now {};
            ASSERT_EQ(::stat(target.c_str(), &now), 0);
            EXPECT_EQ(now.st_mode & 07777, existed ? (oldMode & 07777) : newFileMode());
            expectSyncedBeforeRenamedOnto(readTrace(trace), fs::path(target).filename());
            break;
        }
        case Lands::ON_STDOUT:
            EXPECT_TRUE(looksLikeReport(result.out)) << result.out;
            EXPECT_NE(result.out.find("\nEND Ploverdane\nThe set needs a fix.\nChecked "), std::string::npos)
                << result.out;
            break;
        case Lands::IN_READER: {
            std::string received;
            char buffer[4096];
            for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
                received.append(buffer, static_cast<size_t>(got));
            EXPECT_TRUE(looksLikeReport(received)) << received;
            break;
        }
        }
        if (reader >= 0) ::close(reader);
        // Only what the case put there, and the report: no temporary file.
        for (const auto& entry : fs::directory_iterator(elsewhere.path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".ploverdane", 0), std::string::npos) << entry.path();
    }
}

// `check --log /dev/stdout DIR | cat`: the pipe is written, never read back.
TEST(CliLog, StandardOutputAsAPipeIsWrittenAndNeverRead)
{
    // The pipe is the point here: a program that tried to read its log target back would wait on
    // it or fail.
    TempDir dir;
    const fs::path set = copySample("stale", dir.path());
    const auto before = folderState(set / "VIDEO_TS");

    const CliResult result = runCliIntoPipe({"check", "--log", "/dev/stdout", set.string()});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(looksLikeReport(result.out)) << result.out;
    EXPECT_NE(result.out.find("A fix would change"), std::string::npos) << result.out;
    EXPECT_EQ(folderState(set / "VIDEO_TS"), before);
}

TEST(CliLog, ABlockDeviceIsRefused)
{
    TempDir dir, elsewhere;
    const fs::path set = copySample("stale", dir.path());
    const fs::path device = elsewhere.path() / "loop";
    // A loop device's numbers; the node is never opened.
    if (::mknod(device.c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0)
        GTEST_SKIP() << "cannot make a block device node here (needs CAP_MKNOD)";
    const auto before = folderState(set / "VIDEO_TS");

    const CliResult result = runCli({"fix", "--log", device.string(), set.string()});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err,
              "ploverdane fix: " + device.string() +
                  ": --log names a block device or another special file; the report goes only to a "
                  "file, a pipe, a FIFO or a terminal (error 100, CLI_HOST_FAILURE)\n");
    EXPECT_EQ(folderState(set / "VIDEO_TS"), before);
}

// `check --log /dev/stdout DIR >> history.txt`: the program's own standard
// output or error, by any of its names, is written as a stream; the file
// it is sent to keeps what it held and gets the report, then the screen.
TEST(CliLog, AStandardStreamSentToAFileIsWrittenAsAStreamNeverReplaced)
{
    struct StreamCase {
        const char* target; // "HISTORY": the file itself, by its name
        bool viaEnvironment;
        bool errorToOutput; // 2>&1, for the names of standard error
    };
    const StreamCase cases[] = {
        {"/dev/stdout", false, false},    {"/dev/fd/1", false, false}, {"/proc/self/fd/1", false, false},
        {"/dev/stdout", true, false},     {"HISTORY", false, false},   {"/dev/stderr", false, true},
        {"/proc/self/fd/2", false, true},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.viaEnvironment ? " through the variable" : ""));
        TempDir dir, elsewhere, tmp;
        const fs::path set = copySample("stale", dir.path());
        const fs::path history = elsewhere.path() / "history.txt";
        std::ofstream(history) << "an earlier run\n";
        const std::string target = std::string(c.target) == "HISTORY" ? history.string() : c.target;
        Environment env{{"TMPDIR", tmp.path().string()}};
        std::vector<std::string> args{"check", set.string()};
        if (c.viaEnvironment) env["PLOVERDANE_LOG"] = target;
        else args.insert(args.begin() + 1, {"--log", target});
        CliOptions options;
        options.appendOutputTo = history;
        options.errorToOutput = c.errorToOutput;

        const CliResult result = runCli(args, env, options);
        EXPECT_EQ(result.exitStatus, 1) << result.out;
        EXPECT_EQ(result.out.rfind("an earlier run\nBEGIN Ploverdane\n", 0), 0u) << result.out;
        EXPECT_NE(result.out.find("\nEND Ploverdane\nThe set needs a fix.\nChecked "), std::string::npos) << result.out;
        EXPECT_TRUE(fs::is_empty(tmp.path()));
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1);
    }
}

// Standard output sent into the set gets no report on top of it: the
// report is never written into the set, by any name, whether the file it
// goes to is one of the set's or any other in its folder.
TEST(CliLog, AStandardStreamSentIntoTheSetIsRefusedAsTheSetsFileIs)
{
    struct IntoSetCase {
        const char* outputTo;  // in VIDEO_TS
        const char* logTarget; // "OUTPUT": the file standard output goes to, by its name
        const char* refusal;
    };
    const IntoSetCase cases[] = {
        {"VIDEO_TS.IFO", "/dev/stdout", "--log names a file of the set (VIDEO_TS.IFO)"},
        {"hist.txt", "/dev/stdout", "--log names a place inside the set's folder"},
        {"h.txt", "OUTPUT", "--log names a place inside the set's folder"},
    };
    for (const IntoSetCase& c : cases) {
        SCOPED_TRACE(c.outputTo + std::string(" ") + c.logTarget);
        TempDir dir;
        const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
        const fs::path output = videoTs / c.outputTo;
        if (!fs::exists(output)) std::ofstream{output};
        const auto before = folderState(videoTs);
        const std::string target = std::string(c.logTarget) == "OUTPUT" ? output.string() : c.logTarget;
        CliOptions options;
        options.appendOutputTo = output;
        const CliResult result = runCli({"check", "--log", target, videoTs.string()}, {}, options);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err,
                  "ploverdane check: " + target + ": " + c.refusal +
                      "; the report is never written there (error 100, CLI_HOST_FAILURE)\n");
        EXPECT_EQ(folderState(videoTs), before);
    }
}

// With --json, standard output carries the document alone: any name of it
// is refused as "-" is, before the run; standard error may take the report.
TEST(CliLog, WithJsonStandardOutputByAnyNameIsRefusedAndStandardErrorTakesTheReport)
{
    TempDir dir, elsewhere;
    const fs::path set = copySample("stale", dir.path());
    const fs::path history = elsewhere.path() / "history.txt";
    for (const std::string& target : {std::string("/dev/stdout"), std::string("/dev/fd/1"), history.string()}) {
        SCOPED_TRACE(target);
        std::ofstream(history) << "";
        CliOptions options;
        options.appendOutputTo = history;
        const CliResult result = runCli({"check", "--json", "--log", target, set.string()}, {}, options);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err,
                  "ploverdane check: --json and --log " + target +
                      " (standard output) cannot go together: standard output carries the JSON alone "
                      "(error 102, CLI_OPTIONS); see ploverdane check --help\n");
        // A usage error: no document.
        EXPECT_EQ(result.out, "") << result.out;
    }
    const CliResult toError = runCli({"check", "--json", "--log", "/dev/stderr", set.string()});
    EXPECT_EQ(toError.exitStatus, 1) << toError.err;
    EXPECT_TRUE(looksLikeReport(toError.err)) << toError.err;
    EXPECT_EQ(parseJsonOutput(toError.out)["consistent"], false);
}

namespace {

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

} // namespace

// A run killed while it writes the report leaves its temporary file beside
// the target, under a name that says whose it is. A later run writing a
// report there removes the leftovers of runs that are gone, and only those:
// not a live run's, even one whose process id was taken before, nor
// another machine's that shares the folder.
TEST(CliLog, ATemporaryReportIsRemovedByALaterRunOnlyWhenItsRunIsGone)
{
    TempDir dir, elsewhere, tmp;
    const fs::path set = copySample("stale", dir.path());
    const fs::path report = elsewhere.path() / "report.txt";
    Environment env = withFaults("fsync:1:SIGKILL");
    env["TMPDIR"] = tmp.path().string();
    const CliResult killed = runCli({"check", "--log", report.string(), set.string()}, env);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    const std::set<std::string> left = namesIn(elsewhere.path());
    ASSERT_EQ(left.size(), 1u);
    const std::string prefix = ".ploverdane-log-";
    const std::string killedName = *left.begin();
    ASSERT_EQ(killedName.rfind(prefix, 0), 0u) << killedName;
    // <machine>-<pid>-<start>-<unique>
    std::string mark = killedName.substr(prefix.size(), killedName.rfind('-') - prefix.size());
    const std::string machine = mark.substr(0, mark.rfind('-', mark.rfind('-') - 1));

    const std::string live = prefix + machine + "-" + std::to_string(::getpid()) + "-" + ownStartTime() + "-abcdef";
    const std::string idTakenBefore = prefix + machine + "-" + std::to_string(::getpid()) + "-1-abcdef";
    const std::string neverRan = prefix + machine + "-4194305-1-abcdef";
    const std::string otherMachine = prefix + "another.machine-4194305-1-abcdef";
    const std::string noMark = prefix + "notes";
    for (const std::string& name : {live, idTakenBefore, neverRan, otherMachine, noMark})
        std::ofstream(elsewhere.path() / name) << "left\n";

    env.erase("PLOVERDANE_FAULTS");
    const CliResult check = runCli({"check", "--log", report.string(), set.string()}, env);
    EXPECT_EQ(check.exitStatus, 1) << check.err;
    EXPECT_EQ(namesIn(elsewhere.path()), (std::set<std::string>{live, otherMachine, noMark, "report.txt"}));
}
