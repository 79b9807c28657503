// Rights and ownership, tried as an unprivileged user (root may do all of
// it, so as root these prove nothing): the tests run the program through
// setpriv under user ids that need no account, and skip when they cannot.
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli_runner.h"
#include "cli/fix_scenario.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

constexpr uid_t USER = 64201;  // runs ploverdane
constexpr uid_t OTHER = 64202; // owns what USER may not touch

CliOptions asUser()
{
    CliOptions options;
    options.user = USER;
    return options;
}

// Skips unless the test may hand files to other users and run as one.
#define SKIP_UNLESS_USERS_CAN_BE_SWITCHED()                                                                            \
    do {                                                                                                               \
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away and run as another user";                 \
        if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";                     \
    } while (0)

// A copy of a sample whose folders USER may pass through, everything
// owned by owner with the given folder mode; the folder that holds the
// disc's folder is USER's, where a backup beside the disc goes.
fs::path ownedCopy(const TempDir& dir, const char* sample, uid_t owner, mode_t folderMode)
{
    const fs::path videoTs = copySample(sample, dir.path()) / "VIDEO_TS";
    EXPECT_EQ(::chown(dir.path().c_str(), USER, USER), 0);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(videoTs.parent_path().c_str(), 0755);
    for (const auto& entry : fs::directory_iterator(videoTs)) {
        EXPECT_EQ(::chown(entry.path().c_str(), owner, owner), 0);
        ::chmod(entry.path().c_str(), 0644);
    }
    EXPECT_EQ(::chown(videoTs.c_str(), owner, owner), 0);
    ::chmod(videoTs.c_str(), folderMode);
    return videoTs;
}

bool protectedHardlinks()
{
    std::ifstream setting("/proc/sys/fs/protected_hardlinks");
    int value = 0;
    return setting >> value && value == 1;
}

} // namespace

// The issue as found: in a sticky folder, USER owns the BUP but not the
// IFO; the BUP was replaced and the IFO failed, at every run.
TEST(CliPermission, AFileTheStickyBitProtectsIsRefusedBeforeAnythingChanges)
{
    SKIP_UNLESS_USERS_CAN_BE_SWITCHED();
    TempDir dir;
    const fs::path videoTs = ownedCopy(dir, "stale", USER, 0755);
    ASSERT_EQ(::chown(videoTs.c_str(), 0, 0), 0);
    ::chmod(videoTs.c_str(), 01777);
    ASSERT_EQ(::chown((videoTs / "VIDEO_TS.IFO").c_str(), OTHER, OTHER), 0);
    const FolderState before = folderState(videoTs);

    for (const char* backup : {"", "--backup"}) {
        std::vector<std::string> args{"fix", videoTs.string()};
        if (*backup) args.push_back(backup);
        const CliResult fix = runCli(args, {}, asUser());
        EXPECT_EQ(fix.exitStatus, 2);
        EXPECT_EQ(fix.err,
                  "ploverdane fix: " + (videoTs / "VIDEO_TS.IFO").string() +
                      ": cannot be replaced: the folder is sticky (like /tmp) and the file belongs to another "
                      "user; nothing was changed (error 100, CLI_HOST_FAILURE)\n");
        EXPECT_EQ(folderState(videoTs), before);
    }
    EXPECT_EQ(runCli({"check", videoTs.string()}, {}, asUser()).exitStatus, 1);
}

// The backup goes beside the disc's folder: where USER may not write there,
// fix --backup is refused before anything changes; --backup=DIR elsewhere
// works.
TEST(CliPermission, ABackupBesideADiscInAFolderTheUserCannotWriteIsRefused)
{
    SKIP_UNLESS_USERS_CAN_BE_SWITCHED();
    TempDir dir, elsewhere;
    const fs::path videoTs = ownedCopy(dir, "stale", USER, 0755);
    ASSERT_EQ(::chown(dir.path().c_str(), 0, 0), 0);
    const FolderState before = folderState(videoTs);

    const CliResult fix = runCli({"fix", "--backup", videoTs.string()}, {}, asUser());
    EXPECT_EQ(fix.exitStatus, 2);
    EXPECT_NE(fix.err.find(": cannot make the backup folder: Permission denied; name another with --backup=DIR; "
                           "nothing was changed (error 100, CLI_HOST_FAILURE)\n"),
              std::string::npos)
        << fix.err;
    EXPECT_EQ(folderState(videoTs), before);

    ASSERT_EQ(::chown(elsewhere.path().c_str(), USER, USER), 0);
    const fs::path chosen = elsewhere.path() / "kept";
    const CliResult chosenFix = runCli({"fix", "--backup=" + chosen.string(), videoTs.string()}, {}, asUser());
    EXPECT_EQ(chosenFix.exitStatus, 0) << chosenFix.err;
    EXPECT_EQ(folderState(chosen).size(), 2u);
}

TEST(CliPermission, AFolderTheUserCannotWriteIsCheckedButNotChanged)
{
    SKIP_UNLESS_USERS_CAN_BE_SWITCHED();
    TempDir dir;
    const fs::path videoTs = ownedCopy(dir, "stale", OTHER, 0555);
    const FolderState before = folderState(videoTs);

    const CliResult check = runCli({"check", "--quiet", videoTs.string()}, {}, asUser());
    EXPECT_EQ(check.exitStatus, 1);
    EXPECT_EQ(check.err, "");
    const CliResult fix = runCli({"fix", "--backup", videoTs.string()}, {}, asUser());
    EXPECT_EQ(fix.exitStatus, 2);
    EXPECT_EQ(fix.err,
              "ploverdane fix: " + videoTs.string() +
                  ": cannot replace files in this folder: Permission denied; nothing was changed (error 100, "
                  "CLI_HOST_FAILURE)\n");
    EXPECT_EQ(folderState(videoTs), before);
}

// USER's folder, OTHER's IFO that USER may read but not write: renaming
// over it is allowed, a hard link to it is not under protected_hardlinks.
TEST(CliPermission, AnotherUsersFileIsKeptByACopyWhereNoHardLinkIsAllowed)
{
    SKIP_UNLESS_USERS_CAN_BE_SWITCHED();
    if (!protectedHardlinks()) GTEST_SKIP() << "fs.protected_hardlinks is off: links to another user's file work";
    const FixScenario scenario{"stale", true, false};
    const FolderState fixed = scenario.fixedState();
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "the IFO's rename fails" : "uninterrupted");
        TempDir dir;
        const fs::path videoTs = ownedCopy(dir, "stale", USER, 0755);
        ASSERT_EQ(::chown((videoTs / "VIDEO_TS.IFO").c_str(), OTHER, OTHER), 0);
        const FolderState before = folderState(videoTs);

        // The commit record and the copy of the IFO's old content are put
        // in place by renames, then the BUP and the IFO: the IFO is the fourth.
        const Environment env = failing ? withFaults("rename:4:EIO") : Environment{};
        const CliResult fix = runCli(scenario.fixArgs(videoTs), env, asUser());
        if (!failing) {
            EXPECT_EQ(fix.exitStatus, 0) << fix.err;
            EXPECT_EQ(folderState(videoTs), fixed);
            continue;
        }
        EXPECT_EQ(fix.exitStatus, 2);
        EXPECT_EQ(fix.err,
                  "ploverdane fix: " + (videoTs / "VIDEO_TS.IFO").string() +
                      ": cannot put the patched copy in place: Input/output error; every replaced file was "
                      "put back, nothing was changed (error 100, CLI_HOST_FAILURE)\n");
        EXPECT_EQ(folderState(videoTs), before);
    }
}

// A read-only mount of a copy: check works, fix changes nothing.
TEST(CliPermission, AReadOnlyMountIsCheckedButNotChanged)
{
    SKIP_UNLESS_USERS_CAN_BE_SWITCHED();
    TempDir dir, mountPoint;
    const fs::path set = copySample("stale", dir.path());
    if (::mount(set.c_str(), mountPoint.path().c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    struct Unmount {
        const fs::path& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint.path()};
    if (::mount(nullptr, mountPoint.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot make the mount read-only: " << std::strerror(errno);
    const fs::path videoTs = mountPoint.path() / "VIDEO_TS";
    const FolderState before = folderState(videoTs);

    const CliResult check = runCli({"check", "--quiet", videoTs.string()});
    EXPECT_EQ(check.exitStatus, 1);
    EXPECT_EQ(check.err, "");
    const CliResult fix = runCli({"fix", videoTs.string()});
    EXPECT_EQ(fix.exitStatus, 2);
    EXPECT_NE(fix.err.find("Read-only file system"), std::string::npos) << fix.err;
    EXPECT_EQ(folderState(videoTs), before);
}

// fix as root on another user's files: each replaced file keeps its owner
// and its whole mode, set-user-ID and set-group-ID bits included, which a
// change of owner after the mode would clear.
TEST(CliPermission, RootKeepsTheOwnerAndTheSetIdBitsOfEachReplacedFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    TempDir dir;
    const fs::path videoTs = ownedCopy(dir, "stale", OTHER, 0755);
    const mode_t modes[] = {06754, 04644};
    const char* const replaced[] = {"VIDEO_TS.IFO", "VIDEO_TS.BUP"};
    for (size_t i = 0; i < 2; ++i) ASSERT_EQ(::chmod((videoTs / replaced[i]).c_str(), modes[i]), 0);

    const CliResult fix = runCli({"fix", videoTs.string()});
    ASSERT_EQ(fix.exitStatus, 0) << fix.err;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(replaced[i]);
        struct stat info {};
        ASSERT_EQ(::stat((videoTs / replaced[i]).c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, OTHER);
        EXPECT_EQ(info.st_gid, OTHER);
        EXPECT_EQ(info.st_mode & 07777, modes[i]);
    }
}
