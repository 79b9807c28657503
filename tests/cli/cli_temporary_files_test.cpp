// Every file a fix makes for itself, in the folder and in $TMPDIR, is gone
// when the run ends, whichever way it ends: a refusal before anything is
// made, a failure in the middle of the commit, a rollback. What cannot be
// removed is named in the error line, and only a folder that is as it was
// is called unchanged.
#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/cli_runner.h"
#include "cli/fix_scenario.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

const FixScenario SCENARIO{"grown", true, true};

// chattr on path; false where the file system keeps no such flags.
bool setFlags(const fs::path& path, int flags)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int current = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &current) == 0;
    current = (current & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | flags;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &current) == 0;
    ::close(fd);
    return done;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(CliTemporaryFiles, NoRunLeavesAFileOfItsOwnBehind)
{
    struct Case {
        const char* name;
        std::string faults;
        // Changes the folder before the run; returns false to skip.
        std::function<bool(const fs::path& videoTs)> prepare;
        std::string end; // how the error line ends
    } cases[] = {
        {"an append-only folder", "", [](const fs::path& v) { return setFlags(v, FS_APPEND_FL); },
         "the folder is append-only (chattr +a); nothing was changed (error 100, CLI_HOST_FAILURE)\n"},
        {"an immutable folder", "", [](const fs::path& v) { return setFlags(v, FS_IMMUTABLE_FL); },
         "the folder is immutable (chattr +i); nothing was changed (error 100, CLI_HOST_FAILURE)\n"},
        {"an immutable IFO", "", [](const fs::path& v) { return setFlags(v / "VTS_01_0.IFO", FS_IMMUTABLE_FL); },
         "the file is immutable (chattr +i); nothing was changed (error 100, CLI_HOST_FAILURE)\n"},
        {"a damaged set", "",
         [](const fs::path& v) {
             fs::resize_file(v / "VTS_01_0.VOB", 2048);
             return true;
         },
         ""},
        {"a recovery name no fix made", "",
         [](const fs::path& v) {
             std::ofstream(v / ".ploverdane-old.VTS_01_0.IFO") << "mine";
             return true;
         },
         "move it out of the folder; nothing was changed (error 100, CLI_HOST_FAILURE)\n"},
        {"a full disk while the copies are written", "write:3:ENOSPC", nullptr,
         "No space left on device; nothing was changed (error 100, CLI_HOST_FAILURE)\n"},
        {"a read-only file system at the record", "rename:1:EROFS", nullptr,
         "Read-only file system; nothing was changed (error 100, CLI_HOST_FAILURE)\n"},
        {"a failing sync of a copy", "fsync:2:EIO", nullptr,
         "Input/output error; nothing was changed (error 100, CLI_HOST_FAILURE)\n"},
        {"a failing link", "link:3:EIO", nullptr,
         "Input/output error; nothing was changed (error 100, CLI_HOST_FAILURE)\n"},
        {"a failing rename onto an IFO", "rename:4:EIO", nullptr,
         "Input/output error; every replaced file was put back, nothing was changed (error 100, CLI_HOST_FAILURE)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir, tmp;
        const fs::path videoTs = SCENARIO.copyInto(dir.path());
        if (c.prepare && !c.prepare(videoTs)) {
            std::cout << "[          ] skipped " << c.name << ": the file system keeps no chattr flags\n";
            continue;
        }
        const FolderState before = folderState(videoTs);
        Environment env = c.faults.empty() ? Environment{} : withFaults(c.faults);
        env["TMPDIR"] = tmp.path().string();

        // A refusal before the commit leaves no backup folder beside the disc either.
        std::vector<std::string> args = SCENARIO.fixArgs(videoTs);
        if (c.faults.empty()) args.push_back("--backup");
        const fs::path besideDisc = videoTs.parent_path().parent_path();
        const auto entriesBesideDisc = [&] { return std::distance(fs::directory_iterator(besideDisc), {}); };
        const auto besideBefore = entriesBesideDisc();

        const CliResult fix = runCli(args, env);
        EXPECT_EQ(entriesBesideDisc(), besideBefore);
        setFlags(videoTs, 0);
        setFlags(videoTs / "VTS_01_0.IFO", 0);
        EXPECT_EQ(fix.exitStatus, 2);
        EXPECT_TRUE(endsWith(fix.err, c.end)) << fix.err;
        EXPECT_EQ(std::count(fix.err.begin(), fix.err.end(), '\n'), 1) << fix.err;
        EXPECT_EQ(folderState(videoTs), before);
        EXPECT_TRUE(fs::is_empty(tmp.path()));
    }
}

// The rollback puts the BUPs back but cannot remove anything (the first
// removal, of the library's private report, is left to work): the line
// names every file left, says nothing of "nothing was changed", and the
// next fix finishes the job.
TEST(CliTemporaryFiles, WhatCannotBeRemovedIsNamedAndTheNextFixClearsIt)
{
    TempDir dir, tmp;
    const fs::path videoTs = SCENARIO.copyInto(dir.path());
    Environment env = withFaults("rename:4:EIO,unlink:2+:EIO");
    env["TMPDIR"] = tmp.path().string();

    const CliResult fix = runCli(SCENARIO.fixArgs(videoTs), env);
    EXPECT_EQ(fix.exitStatus, 2);
    EXPECT_EQ(fix.err.find("nothing was changed"), std::string::npos) << fix.err;
    const std::vector<std::string> left = hiddenNamesIn(folderState(videoTs));
    EXPECT_FALSE(left.empty());
    for (const std::string& name : left) {
        if (name == ".ploverdane-commit") continue;
        EXPECT_NE(fix.err.find(name + " (Input/output error)"), std::string::npos)
            << name << " is not named: " << fix.err;
    }
    EXPECT_TRUE(fs::is_empty(tmp.path()));

    const CliResult again = runCli(SCENARIO.fixArgs(videoTs));
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(folderState(videoTs), SCENARIO.fixedState());
}

// A killed fix whose process id comes back: the leftovers carry the
// running fix's own id, but not its run id, and go all the same.
TEST(CliTemporaryFiles, LeftoversUnderTheRunningFixsOwnProcessIdAreRemoved)
{
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "needs root and unshare to run fix under a known process id";
    for (const bool consistent : {false, true}) {
        SCOPED_TRACE(consistent ? "on a consistent set" : "on a set to fix");
        TempDir dir;
        const fs::path videoTs =
            consistent ? copySample("consistent", dir.path()) / "VIDEO_TS" : SCENARIO.copyInto(dir.path());
        const FolderState clean = folderState(videoTs);
        for (const char* name : {".ploverdane-1-Ab12Cd", ".ploverdane-1-0123456789ab-copy0", ".ploverdane-1-keep3"})
            std::ofstream(videoTs / name) << "left by a killed fix";
        CliOptions options;
        options.processIdOne = true;

        const CliResult fix = runCli(SCENARIO.fixArgs(videoTs), {}, options);
        EXPECT_EQ(fix.exitStatus, 0) << fix.err;
        EXPECT_EQ(folderState(videoTs), consistent ? clean : SCENARIO.fixedState());
    }
}

// A folder under a run's name (a run makes none; something else did, or a
// file system turned a copy into one) has no owner: check names it, a fix
// removes it when it is empty and names it otherwise, for the user to move.
TEST(CliTemporaryFiles, AFolderUnderARunsNameIsNamedAndRemovedWhenEmpty)
{
    const std::string name = ".ploverdane-4194305-0123456789ab-copy0";
    struct Case {
        bool holdsAFile;
        const char* command;
        int status;
        const char* says; // after the name
        bool stays;
    };
    const Case cases[] = {
        {false, "check", 1, "; the next fix removes it", true},
        {true, "check", 1, ", and not empty: move it out of the folder", true},
        {false, "fix", 0, nullptr, false},
        {true, "fix", 0, ", and not empty: move it out of the folder", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.holdsAFile ? " with a file in it" : " of an empty one"));
        TempDir dir;
        const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
        fs::create_directory(videoTs / name);
        if (c.holdsAFile) std::ofstream(videoTs / name / "note") << "someone's\n";

        const CliResult result = runCli({c.command, "-q", videoTs.string()});
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        const std::string line = c.says ? "ploverdane " + std::string(c.command) + ": " + name +
                " is a folder under a name of ploverdane's runs" + c.says + "\n"
                                        : "";
        EXPECT_EQ(result.err, line);
        EXPECT_EQ(fs::exists(videoTs / name), c.stays);
    }
}

// Without a working lock, a fix removes only the leftovers whose owner is
// gone: not a live run's, even under a process id taken before, nor those
// of another machine sharing the folder. Names of earlier versions go by
// their process id.
TEST(CliTemporaryFiles, WithoutALockOnlyLeftoversOfRunsThatAreGoneAreRemoved)
{
    TempDir dir;
    const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
    const CliResult killed = runCli({"fix", videoTs.string()}, withFaults("write:1:SIGKILL"));
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    // This machine's name as the killed run's copy carries it.
    const std::string prefix = ".ploverdane-";
    std::string machine;
    for (const auto& entry : fs::directory_iterator(videoTs)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            machine = name.substr(prefix.size(), name.find('-', prefix.size()) - prefix.size());
    }
    ASSERT_FALSE(machine.empty());
    const std::string pid = std::to_string(::getpid());
    const std::string live = prefix + machine + "-" + pid + "-" + ownStartTime() + "-0123456789ab-copy0";
    const std::string idTakenBefore = prefix + machine + "-" + pid + "-1-0123456789ab-copy1";
    const std::string neverRan = prefix + machine + "-4194305-1-0123456789ab-keep0";
    const std::string otherMachine = prefix + "another.machine-4194305-1-0123456789ab-copy0";
    const std::string earlierVersion = prefix + "4194305-0123456789ab-copy0";
    for (const std::string& name : {live, idTakenBefore, neverRan, otherMachine, earlierVersion})
        std::ofstream(videoTs / name) << "left\n";

    const CliResult fix = runCli({"fix", "-q", videoTs.string()}, withFaults("flock:1+:ENOLCK"));
    EXPECT_EQ(fix.exitStatus, 0) << fix.err;
    const std::vector<std::string> left = hiddenNamesIn(folderState(videoTs));
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), (std::set<std::string>{otherMachine, live}));
}
