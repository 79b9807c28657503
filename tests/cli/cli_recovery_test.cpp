// What a fix takes over from an earlier one: the recovery names a killed
// fix left are used (turned into backups, or removed) only where that
// fix's commit record names them and their content matches it, and the
// record counts only when the running user alone could have written it.
// Anything else named like a recovery name, or a record that does not
// count, is refused by name and nothing changes.
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli_runner.h"
#include "cli/fix_scenario.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

const FixScenario SCENARIO{"grown", true, false};

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The folder a fix killed after its second extra name leaves: the commit
// record and two recovery names.
fs::path killedRunIn(const TempDir& dir)
{
    const fs::path videoTs = SCENARIO.copyInto(dir.path());
    const CliResult killed = runCli(SCENARIO.fixArgs(videoTs), withFaults("link:2:SIGKILL"));
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_TRUE(fs::is_regular_file(videoTs / ".ploverdane-commit"));
    EXPECT_TRUE(fs::is_regular_file(videoTs / ".ploverdane-old.VIDEO_TS.BUP"));
    return videoTs;
}

std::string notMadeByAFix(const std::string& name)
{
    return ": " + name +
        " was not made by an interrupted fix: move it out of the folder; nothing was changed (error 100, "
        "CLI_HOST_FAILURE)\n";
}

std::string recordNotTrusted(const std::string& why)
{
    return ": .ploverdane-commit was not made by a fix of this user (" + why +
        "): move it out of the folder; nothing was changed (error 100, CLI_HOST_FAILURE)\n";
}

} // namespace

TEST(CliRecovery, ANameTheCommitRecordDoesNotBearOutIsRefusedAndNothingChanges)
{
    struct Case {
        const char* name;
        bool afterKilledRun;
        std::function<void(const fs::path& videoTs)> make;
        std::string error; // after the folder's path
    } cases[] = {
        {"a hand-made file", false, [](const fs::path& v) { writeText(v / ".ploverdane-old.VIDEO_TS.IFO", "garbage"); },
         notMadeByAFix(".ploverdane-old.VIDEO_TS.IFO")},
        {"a symbolic link", false,
         [](const fs::path& v) { fs::create_symlink("VIDEO_TS.BUP", v / ".ploverdane-old.VIDEO_TS.IFO"); },
         notMadeByAFix(".ploverdane-old.VIDEO_TS.IFO")},
        {"a dangling symbolic link", false,
         [](const fs::path& v) { fs::create_symlink("nowhere", v / ".ploverdane-old.VIDEO_TS.IFO"); },
         notMadeByAFix(".ploverdane-old.VIDEO_TS.IFO")},
        {"a folder", false, [](const fs::path& v) { fs::create_directory(v / ".ploverdane-old.VIDEO_TS.IFO"); },
         notMadeByAFix(".ploverdane-old.VIDEO_TS.IFO")},
        {"a true copy of a file the run does not replace", false,
         [](const fs::path& v) { fs::copy_file(v / "VTS_02_0.IFO", v / ".ploverdane-old.VTS_02_0.IFO"); },
         notMadeByAFix(".ploverdane-old.VTS_02_0.IFO")},
        {"a name the record does not hold", true,
         [](const fs::path& v) { fs::copy_file(v / "VTS_02_0.IFO", v / ".ploverdane-old.VTS_02_0.IFO"); },
         notMadeByAFix(".ploverdane-old.VTS_02_0.IFO")},
        {"a recovery name whose content changed", true,
         [](const fs::path& v) {
             const fs::path kept = v / ".ploverdane-old.VIDEO_TS.BUP";
             const auto size = fs::file_size(kept);
             fs::remove(kept);
             writeText(kept, std::string(size, 'x'));
         },
         notMadeByAFix(".ploverdane-old.VIDEO_TS.BUP")},
        {"a record others may write", true,
         [](const fs::path& v) { ::chmod((v / ".ploverdane-commit").c_str(), 0664); },
         recordNotTrusted("other users may write to it")},
        {"a record that is a symbolic link", true,
         [](const fs::path& v) {
             fs::rename(v / ".ploverdane-commit", v.parent_path() / "record");
             fs::create_symlink(v.parent_path() / "record", v / ".ploverdane-commit");
         },
         recordNotTrusted("it is a symbolic link, not a regular file")},
        {"a record that is cut short", true,
         [](const fs::path& v) {
             fs::resize_file(v / ".ploverdane-commit", fs::file_size(v / ".ploverdane-commit") - 4);
         },
         recordNotTrusted("it is not a whole commit record")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path videoTs = c.afterKilledRun ? killedRunIn(dir) : SCENARIO.copyInto(dir.path());
        c.make(videoTs);
        const FolderState before = folderState(videoTs);

        const CliResult fix = runCli(SCENARIO.fixArgs(videoTs));
        EXPECT_EQ(fix.exitStatus, 2);
        EXPECT_EQ(fix.err, "ploverdane fix: " + videoTs.string() + c.error);
        EXPECT_EQ(folderState(videoTs), before);
    }
}

TEST(CliRecovery, ARecordOfAnotherUserIsRefused)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the record to another user";
    TempDir dir;
    const fs::path videoTs = killedRunIn(dir);
    ASSERT_EQ(::chown((videoTs / ".ploverdane-commit").c_str(), 64201, 64201), 0);
    const FolderState before = folderState(videoTs);

    const CliResult fix = runCli(SCENARIO.fixArgs(videoTs));
    EXPECT_EQ(fix.exitStatus, 2);
    EXPECT_EQ(fix.err, "ploverdane fix: " + videoTs.string() + recordNotTrusted("it belongs to another user"));
    EXPECT_EQ(folderState(videoTs), before);
}

// The record names the recovery names; after the next fix the backups hold
// the content from before the killed run, and the record is gone.
TEST(CliRecovery, TheRecoveryNamesOfAKilledFixBecomeItsBackups)
{
    TempDir dir;
    const fs::path videoTs = killedRunIn(dir);
    std::ifstream record(videoTs / ".ploverdane-commit");
    std::string first;
    std::getline(record, first);
    EXPECT_EQ(first, "ploverdane-commit 1");

    const CliResult fix = runCli(SCENARIO.fixArgs(videoTs));
    EXPECT_EQ(fix.exitStatus, 0) << fix.err;
    EXPECT_EQ(folderState(videoTs), SCENARIO.fixedState());
}
