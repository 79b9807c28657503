// One fix at a time: a fix holds its folder exclusively, a check shares it.
// The runs meet at chosen points (the interposer stops one, or the test
// holds the lock itself), never by timing.
#include <chrono>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "cli/cli_runner.h"
#include "cli/fix_scenario.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

// The lock as another ploverdane run would hold it.
class HeldLock {
public:
    HeldLock(const fs::path& folder, int operation) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        EXPECT_EQ(::flock(fd_, operation), 0);
    }
    ~HeldLock() { release(); }
    void release()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

} // namespace

// The first fix is stopped right after it put the first copy in place:
// a second fix fails at once and changes nothing, a check waits, says so,
// and reads the folder only once the first fix is done.
TEST(CliLock, ASecondFixFailsAtOnceAndACheckWaitsWhileAFixCommits)
{
    for (bool backup : {false, true}) {
        const FixScenario scenario{"stale", backup, true};
        SCOPED_TRACE(scenario.name());
        TempDir dir;
        const fs::path videoTs = scenario.copyInto(dir.path());
        const FolderState fixed = scenario.fixedState();

        CliProcess first(scenario.fixArgs(videoTs), withFaults("rename:1:SIGSTOP"));
        ASSERT_TRUE(first.waitUntilStopped());
        const FolderState halfDone = folderState(videoTs);

        const CliResult second = runCli(scenario.fixArgs(videoTs));
        EXPECT_EQ(second.exitStatus, 2);
        EXPECT_EQ(second.err,
                  "ploverdane fix: " + videoTs.string() +
                      ": another ploverdane fix is working on this folder"
                      " (error 100, CLI_HOST_FAILURE)\n");
        EXPECT_EQ(folderState(videoTs), halfDone);

        CliProcess check({"check", videoTs.string()});
        EXPECT_TRUE(
            check.waitForErr("ploverdane check: waiting for a ploverdane fix that is working on this folder\n"));
        first.resume();
        const CliResult firstResult = first.finish();
        EXPECT_EQ(firstResult.exitStatus, 0) << firstResult.err;
        const CliResult checkResult = check.finish();
        EXPECT_EQ(checkResult.exitStatus, 0) << "the check read the folder before the fix was done";
        EXPECT_EQ(folderState(videoTs), fixed);
    }
}

TEST(CliLock, AFixWaitsForACheckThatIsReading)
{
    const FixScenario scenario{"stale", true, false};
    TempDir dir;
    const fs::path videoTs = scenario.copyInto(dir.path());
    const FolderState before = folderState(videoTs);
    HeldLock reading(videoTs, LOCK_SH);

    CliProcess fix(scenario.fixArgs(videoTs));
    ASSERT_TRUE(fix.waitForErr("ploverdane fix: waiting for a ploverdane check that is reading this folder\n"));
    EXPECT_EQ(folderState(videoTs), before);
    reading.release();
    const CliResult result = fix.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(folderState(videoTs), scenario.fixedState());
}

// A check that never lets go: the fix gives up after its 10 s, unchanged.
TEST(CliLock, AFixGivesUpOnACheckThatKeepsReading)
{
    const FixScenario scenario{"stale", false, false};
    TempDir dir;
    const fs::path videoTs = scenario.copyInto(dir.path());
    const FolderState before = folderState(videoTs);
    HeldLock reading(videoTs, LOCK_SH);

    const auto start = std::chrono::steady_clock::now();
    CliProcess fix(scenario.fixArgs(videoTs));
    const CliResult result = fix.finish(std::chrono::seconds(40));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(
        result.err,
        "ploverdane fix: waiting for a ploverdane check that is reading this folder\n"
        "ploverdane fix: " +
            videoTs.string() +
            ": a ploverdane check is still reading this folder; nothing was changed (error 100, CLI_HOST_FAILURE)\n");
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_EQ(folderState(videoTs), before);
}

// Two checks share the folder.
TEST(CliLock, ChecksReadSideBySide)
{
    TempDir dir;
    const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
    HeldLock reading(videoTs, LOCK_SH);
    const CliResult check = runCli({"check", videoTs.string()});
    EXPECT_EQ(check.exitStatus, 1);
    EXPECT_EQ(check.err, "");
}

TEST(CliLock, WithoutWorkingLocksBothCommandsSaySoInOneLineAndGoOn)
{
    const FixScenario scenario{"stale", false, false};
    TempDir dir;
    const fs::path videoTs = scenario.copyInto(dir.path());
    const std::string line = ": " + videoTs.string() +
        ": the file system has no working locks (No locks available); going on without one, so "
        "a second fix at the same time would not be noticed\n";

    const CliResult check = runCli({"check", "--quiet", videoTs.string()}, withFaults("flock:1+:ENOLCK"));
    EXPECT_EQ(check.exitStatus, 1);
    EXPECT_EQ(check.err, "ploverdane check" + line);
    const CliResult fix = runCli({"fix", "--quiet", videoTs.string()}, withFaults("flock:1+:ENOLCK"));
    EXPECT_EQ(fix.exitStatus, 0);
    EXPECT_EQ(fix.err, "ploverdane fix" + line);
    EXPECT_EQ(folderState(videoTs), scenario.fixedState());
}
