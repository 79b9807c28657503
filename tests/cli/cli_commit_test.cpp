// The commit of `ploverdane fix`, all or nothing: a sync, link or rename that
// fails at any point before the set is whole leaves the folder exactly as it
// was (every name, mode and byte, older backups included); one that fails
// afterwards leaves the set fixed and says so; a rollback that fails too
// names what is new and where the old content is; a file that cannot be
// replaced is refused before anything changes; where no hard link can be
// made, a synced copy keeps the old content.
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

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

const std::vector<FixScenario> SCENARIOS = {
    {"stale", false, false},
    {"stale", true, true},
    {"grown", true, false},
    {"grown", false, true},
};

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Sets the chattr flags of a path for the life of the object; false from
// set() where the file system keeps no such flags.
class AttributeFlags {
public:
    ~AttributeFlags()
    {
        for (const fs::path& path : set_) change(path, 0);
    }

    bool set(const fs::path& path, int flags)
    {
        if (!change(path, flags)) return false;
        set_.push_back(path);
        return true;
    }

    void clear(const fs::path& path) { change(path, 0); }

private:
    static bool change(const fs::path& path, int flags)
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

    std::vector<fs::path> set_;
};

} // namespace

TEST(CliCommit, AStepThatFailsBeforeTheSetIsWholeLeavesTheFolderExactlyAsItWas)
{
    for (const FixScenario& scenario : SCENARIOS) {
        SCOPED_TRACE(scenario.name());
        const FolderState fixed = scenario.fixedState();
        size_t failedSteps = 0;
        // Put back is said only of a run that had replaced a file.
        bool replacedBefore = false;
        for (const CommitPoint& point : commitPointsOf(scenario)) {
            if (point.setWhole) continue;
            const bool replaced = std::exchange(replacedBefore, replacedBefore || point.putsACopyInPlace);
            SCOPED_TRACE(point.call + " " + point.what + " fails");
            ++failedSteps;
            TempDir dir;
            const fs::path videoTs = scenario.copyInto(dir.path());
            const FolderState before = folderState(videoTs);

            const CliResult fix = runCli(scenario.fixArgs(videoTs), withFaults(point.fault("EIO")));
            EXPECT_EQ(fix.exitStatus, 2);
            EXPECT_EQ(fix.err.rfind("ploverdane fix: ", 0), 0u) << fix.err;
            const std::string said =
                replaced ? "; every replaced file was put back, nothing was changed" : "; nothing was changed";
            EXPECT_TRUE(endsWith(fix.err, ": Input/output error" + said + " (error 100, CLI_HOST_FAILURE)\n"))
                << fix.err;
            EXPECT_EQ(lineCount(fix.err), 1u) << fix.err;
            EXPECT_EQ(fix.out, "");
            EXPECT_EQ(folderState(videoTs), before);

            const CliResult again = runCli(scenario.fixArgs(videoTs));
            EXPECT_EQ(again.exitStatus, 0) << again.err;
            EXPECT_EQ(folderState(videoTs), fixed);
        }
        EXPECT_GT(failedSteps, 6u);
    }
}

TEST(CliCommit, AStepThatFailsOnceTheSetIsWholeSaysSoAndTheNextFixTidiesUp)
{
    for (const FixScenario& scenario : SCENARIOS) {
        SCOPED_TRACE(scenario.name());
        const FolderState fixed = scenario.fixedState();
        size_t tidySteps = 0;
        for (const CommitPoint& point : commitPointsOf(scenario)) {
            if (!point.setWhole) continue;
            SCOPED_TRACE(point.call + " " + point.what + " fails");
            ++tidySteps;
            TempDir dir;
            const fs::path videoTs = scenario.copyInto(dir.path());

            const CliResult fix = runCli(scenario.fixArgs(videoTs), withFaults(point.fault("EIO")));
            EXPECT_EQ(fix.exitStatus, 2);
            EXPECT_EQ(fix.err.rfind("ploverdane fix: " + videoTs.string() + ": the set is fixed, but ", 0), 0u)
                << fix.err;
            EXPECT_TRUE(endsWith(fix.err, "; the next fix finishes this (error 100, CLI_HOST_FAILURE)\n")) << fix.err;
            EXPECT_EQ(lineCount(fix.err), 1u) << fix.err;
            const FolderState after = folderState(videoTs);
            for (const auto& [name, state] : fixed) {
                if (endsWith(name, ".IFO") || endsWith(name, ".BUP")) {
                    EXPECT_EQ(after.at(name), state) << name;
                }
            }

            const CliResult again = runCli(scenario.fixArgs(videoTs));
            EXPECT_EQ(again.exitStatus, 0) << again.err;
            EXPECT_EQ(folderState(videoTs), fixed);
        }
        // One rename or removal per replaced file, and the folder sync.
        EXPECT_GE(tidySteps, 3u);
    }
}

// grown puts the commit record and both BUPs in place, then the first IFO
// cannot be put in place, and the file system went read-only: neither BUP
// can be put back.
TEST(CliCommit, ARollbackThatFailsNamesEveryNewFileAndWhereItsOldContentIsKept)
{
    for (const FixScenario& scenario : {FixScenario{"grown", true, true}, FixScenario{"grown", false, false}}) {
        SCOPED_TRACE(scenario.name());
        TempDir dir;
        const fs::path videoTs = scenario.copyInto(dir.path());
        const FolderState before = folderState(videoTs), fixed = scenario.fixedState();

        const CliResult fix = runCli(scenario.fixArgs(videoTs), withFaults("rename:4:EIO,rename:5+:EROFS"));
        EXPECT_EQ(fix.exitStatus, 2);
        EXPECT_EQ(fix.err,
                  "ploverdane fix: " + (videoTs / "VIDEO_TS.IFO").string() +
                      ": cannot put the patched copy in place: Input/output error; putting the old files "
                      "back failed too (Read-only file system): VIDEO_TS.BUP is new, its old content is kept "
                      "as .ploverdane-old.VIDEO_TS.BUP, VTS_01_0.BUP is new, its old content is kept as "
                      ".ploverdane-old.VTS_01_0.BUP; run fix again to finish (error 100, CLI_HOST_FAILURE)\n");
        const FolderState after = folderState(videoTs);
        for (const std::string bup : {"VIDEO_TS.BUP", "VTS_01_0.BUP"}) {
            EXPECT_EQ(after.at(bup), fixed.at(bup));
            EXPECT_EQ(after.at(".ploverdane-old." + bup), before.at(bup));
        }
        for (const std::string ifo : {"VIDEO_TS.IFO", "VTS_01_0.IFO"}) EXPECT_EQ(after.at(ifo), before.at(ifo));
        for (const auto& [name, state] : before) {
            if (endsWith(name, ".bak")) {
                EXPECT_EQ(after.at(name), state) << name;
            }
        }

        const CliResult again = runCli(scenario.fixArgs(videoTs));
        EXPECT_EQ(again.exitStatus, 0) << again.err;
        EXPECT_EQ(folderState(videoTs), fixed);
    }
}

// A successful --backup beside NAME.bak files that earlier versions left
// inside VIDEO_TS: the backup folder holds each replaced file's content
// from before the run, and the old .bak files are left as they were.
TEST(CliCommit, BackupsHoldTheContentFromBeforeTheRunAndOlderBackupsStay)
{
    const FixScenario scenario{"grown", true, true};
    TempDir dir;
    const fs::path videoTs = scenario.copyInto(dir.path());
    const FolderState before = folderState(videoTs);

    const CliResult fix = runCli(scenario.fixArgs(videoTs));
    ASSERT_EQ(fix.exitStatus, 0) << fix.err;
    const FolderState after = folderState(videoTs);
    const auto backups = backupFoldersBeside(videoTs);
    ASSERT_EQ(backups.size(), 1u);
    size_t replaced = 0;
    for (const auto& [name, state] : before) {
        if (endsWith(name, ".bak")) {
            EXPECT_EQ(after.at(name), state) << name;
            continue;
        }
        const bool changed = after.at(name) != state;
        replaced += changed ? 1 : 0;
        EXPECT_EQ(backedUp(backups, name, state), changed) << name;
    }
    EXPECT_EQ(replaced, 4u);
    EXPECT_EQ(backups.begin()->second.size(), 4u);
    EXPECT_TRUE(hiddenNamesIn(after).empty());
}

// Hard links refused everywhere (FAT, or another user's files under
// protected_hardlinks): synced copies keep the old contents instead, for
// the backups and for a rollback alike.
TEST(CliCommit, WhereNoHardLinkCanBeMadeASyncedCopyKeepsTheOldContent)
{
    const FixScenario scenario{"grown", true, true};
    const FolderState fixed = scenario.fixedState();
    {
        TempDir dir, traceDir;
        const fs::path videoTs = scenario.copyInto(dir.path());
        const fs::path trace = traceDir.path() / "trace";
        const CliResult fix = runCli(scenario.fixArgs(videoTs), withFaults("link:1+:EPERM", trace));
        EXPECT_EQ(fix.exitStatus, 0) << fix.err;
        EXPECT_EQ(folderState(videoTs), fixed);
        // Each file a rename puts in place was synced before it: the patched
        // copies, the copies of old contents and the backup's copies alike
        // (each made under a name of its own in the backup folder, which is
        // under its temporary name while it fills).
        std::set<std::string> synced;
        int renamed = 0, backupCopies = 0;
        for (const TracedCall& call : readTrace(trace)) {
            if (call.call == "fsync" && !call.arguments.empty()) synced.insert(call.arguments[0]);
            if (call.call != "rename" || call.arguments.size() != 2) continue;
            const fs::path folder = fs::path(call.arguments[1]).parent_path();
            const bool inBackup = endsWith(folder.filename().string(), ".ploverdane-partial");
            if (folder != videoTs && !inBackup) continue;
            EXPECT_EQ(synced.count(call.arguments[0]), 1u) << "renamed unsynced: " << call.arguments[0];
            synced.insert(call.arguments[1]); // the same synced file under its new name
            ++(inBackup ? backupCopies : renamed);
        }
        EXPECT_GE(renamed, 8) << "four patched copies and four copies of old contents";
        EXPECT_EQ(backupCopies, 4);
    }
    TempDir dir;
    const fs::path videoTs = scenario.copyInto(dir.path());
    const FolderState before = folderState(videoTs);
    // The commit record, four copies of old contents put in place and four
    // copies named in the backup folder (whose own renameat2 the interposer
    // does not count), then the BUPs: the twelfth rename is the first IFO.
    const CliResult fix = runCli(scenario.fixArgs(videoTs), withFaults("link:1+:EPERM,rename:12:EIO"));
    EXPECT_EQ(fix.exitStatus, 2);
    EXPECT_TRUE(endsWith(fix.err,
                         "VIDEO_TS.IFO: cannot put the patched copy in place: Input/output error; every "
                         "replaced file was put back, nothing was changed (error 100, CLI_HOST_FAILURE)\n"))
        << fix.err;
    EXPECT_EQ(folderState(videoTs), before);
}

namespace {

struct Unreplaceable {
    const char* name;
    const char* path; // in VIDEO_TS
    int flags;        // chattr flags
    bool backup;
    const char* why;
    // The flags come from statx, or, where the file system does not report
    // them there, from the inode's flags.
    bool statxWithoutAttributes;
};

const Unreplaceable UNREPLACEABLE[] = {
    {"ImmutableIfo", "VIDEO_TS.IFO", FS_IMMUTABLE_FL, false, "the file is immutable (chattr +i)", false},
    {"AppendOnlyBup", "VIDEO_TS.BUP", FS_APPEND_FL, true, "the file is append-only (chattr +a)", false},
    {"ImmutableIfoStatxWithoutAttributes", "VIDEO_TS.IFO", FS_IMMUTABLE_FL, false, "the file is immutable (chattr +i)",
     true},
    {"AppendOnlyBupStatxWithoutAttributes", "VIDEO_TS.BUP", FS_APPEND_FL, true, "the file is append-only (chattr +a)",
     true},
};

class CliCommitRefusal : public ::testing::TestWithParam<Unreplaceable> {};

} // namespace

TEST_P(CliCommitRefusal, AFileThatCannotBeReplacedIsRefusedBeforeAnythingChanges)
{
    const Unreplaceable& c = GetParam();
    Environment env;
    if (c.statxWithoutAttributes) {
        env = withFaults("");
        env["PLOVERDANE_STATX_NO_ATTRIBUTES"] = "1";
    }
    const FixScenario scenario{"stale", c.backup, true};
    TempDir dir;
    const fs::path videoTs = scenario.copyInto(dir.path());
    const fs::path target = videoTs / c.path;
    AttributeFlags attributes;
    if (!attributes.set(target, c.flags)) {
        GTEST_SKIP() << "the file system of " << dir.path()
                     << " keeps no chattr flags (or we may not set them): " << std::strerror(errno);
    }
    const FolderState before = folderState(videoTs);

    const CliResult fix = runCli(scenario.fixArgs(videoTs), env);
    EXPECT_EQ(fix.exitStatus, 2);
    EXPECT_EQ(fix.err,
              "ploverdane fix: " + target.string() + ": cannot be replaced: " + c.why +
                  "; nothing was changed (error 100, CLI_HOST_FAILURE)\n");
    EXPECT_EQ(folderState(videoTs), before);

    attributes.clear(target);
    const CliResult again = runCli(scenario.fixArgs(videoTs));
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_TRUE(hiddenNamesIn(folderState(videoTs)).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, CliCommitRefusal, ::testing::ValuesIn(UNREPLACEABLE),
                         [](const ::testing::TestParamInfo<Unreplaceable>& row) {
                             return std::string(row.param.name);
                         });
