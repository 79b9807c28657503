// The library's report goes into a private file of the run in $TMPDIR:
// nothing of it outlives the run, not even a SIGKILL, and a $TMPDIR that is
// full or read-only is named as the cause.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "cli/cli_runner.h"
#include "cli/mount.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void fill(const fs::path& folder)
{
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {}
}

} // namespace

// SIGKILL in the middle of the library's run, its report open: on Linux
// the file never had a name, so nothing is left behind.
TEST(CliPrivateReport, NothingOfItOutlivesASigkill)
{
    TempDir dir, tmp;
    const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
    Environment env = withFaults("fwrite:1:SIGKILL");
    env["TMPDIR"] = tmp.path().string();
    const CliResult killed = runCli({"fix", videoTs.string()}, env);
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{});
}

// Where no file can be made without a name, the report's name carries the
// process id, and a run removes the reports of the user's runs that no
// longer exist, never one of a run still going.
TEST(CliPrivateReport, WithoutNamelessFilesTheReportsOfRunsThatAreGoneAreRemovedAtStart)
{
    TempDir dir, tmp;
    const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
    Environment env = withFaults("fwrite:1:SIGKILL");
    env["TMPDIR"] = tmp.path().string();
    env["PLOVERDANE_FAULTS_NO_TMPFILE"] = "1";
    const CliResult killed = runCli({"fix", videoTs.string()}, env);
    ASSERT_EQ(killed.signal, SIGKILL);
    const std::vector<std::string> left = namesIn(tmp.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("ploverdane-log-", 0), 0u) << left[0];
    // This test's own process still runs; a pid above the kernel's limit never did.
    const std::string running = "ploverdane-log-" + std::to_string(::getpid()) + "-abcdef";
    std::ofstream(tmp.path() / running) << "a run still going\n";
    std::ofstream(tmp.path() / "ploverdane-log-4194305-abcdef") << "a run long gone\n";
    std::ofstream(tmp.path() / "ploverdane-log-notes.txt") << "not a report of a run\n";

    env.erase("PLOVERDANE_FAULTS");
    const CliResult check = runCli({"check", videoTs.string()}, env);
    EXPECT_EQ(check.exitStatus, 1) << check.err; // the killed fix had replaced nothing
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{running, "ploverdane-log-notes.txt"}));
}

// A $TMPDIR given relative to the working folder still holds the report
// where no file can be made without a name: check moves the working folder
// into the set's folder for the library's run, which must neither lose its
// report nor leave it among the set's files.
TEST(CliPrivateReport, ARelativeTmpdirHoldsTheReportWhileTheLibraryRunsInsideTheSet)
{
    TempDir dir;
    const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
    const std::vector<std::string> setBefore = namesIn(videoTs);
    // In the test's own working folder, which the program starts in: a name
    // that leads nowhere from inside the set's folder.
    const fs::path tmp = "ploverdane-relative-tmpdir-" + std::to_string(::getpid());
    ASSERT_TRUE(fs::create_directory(tmp));
    struct Removed {
        fs::path folder;
        ~Removed()
        {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } removed{tmp};
    Environment env = withFaults("");
    env["TMPDIR"] = tmp.string();
    env["PLOVERDANE_FAULTS_NO_TMPFILE"] = "1";

    const CliResult check = runCli({"check", videoTs.string()}, env);
    EXPECT_EQ(check.exitStatus, 1) << check.err;
    EXPECT_NE(check.out.find("TT_SRPT::TT_SRP#3::VTS_SA"), std::string::npos) << check.out;
    EXPECT_EQ(namesIn(videoTs), setBefore);
    EXPECT_EQ(namesIn(tmp), std::vector<std::string>{});
}

// The library's writes into a full $TMPDIR fail without a word, and the
// report comes back cut short: the line names $TMPDIR, not the report. The
// same of the private folder an image's files are copied into: the image
// itself is never written.
TEST(CliPrivateReport, AFullOrReadOnlyTmpdirIsNamedAsTheCause)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small or read-only file system";
    Mount full, readOnly;
    if (const std::string error = full.tmpfs("size=64k"); !error.empty())
        GTEST_SKIP() << "cannot mount a tmpfs: " << error;
    fill(full.path());
    if (const std::string error = readOnly.readOnlyBind(); !error.empty())
        GTEST_SKIP() << "cannot make a read-only mount: " << error;
    TempDir images;
    const fs::path root = copySample("consistent", images.path());
    const fs::path image = images.path() / "disc.iso";
    ASSERT_EQ(std::system(
                  ("genisoimage -quiet -dvd-video -o '" + image.string() + "' '" + root.string() + "' >/dev/null 2>&1")
                      .c_str()),
              0);
    const std::string fullTmpdir = "$TMPDIR (" + full.path().string() + ")";
    const std::string readOnlyTmpdir = "$TMPDIR (" + readOnly.path().string() + ")";
    struct Case {
        const Mount* tmp;
        const char* command;
        bool ofImage;
        std::string error;
    };
    const Case cases[] = {
        {&full, "check", false, "the library's report of the run was cut short: no space left in " + fullTmpdir},
        {&full, "fix", false, "the library's report of the run was cut short: no space left in " + fullTmpdir},
        // An image's files stay in memory; only the report needs $TMPDIR.
        {&full, "check", true, "the library's report of the run was cut short: no space left in " + fullTmpdir},
        {&readOnly, "check", false,
         "cannot create a file for the library's report: " + readOnlyTmpdir + " is on a read-only file system"},
        {&readOnly, "fix", false,
         "cannot create a file for the library's report: " + readOnlyTmpdir + " is on a read-only file system"},
        {&readOnly, "check", true,
         "cannot create a file for the library's report: " + readOnlyTmpdir + " is on a read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.ofImage ? " of an image" : "") + " with " + c.error);
        TempDir dir;
        const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
        const auto before = folderState(videoTs);
        const std::string target = c.ofImage ? image.string() : videoTs.string();
        const CliResult result = runCli({c.command, target}, {{"TMPDIR", c.tmp->path().string()}});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err,
                  "ploverdane " + std::string(c.command) + ": " + c.error + " (error 100, CLI_HOST_FAILURE)\n");
        EXPECT_EQ(folderState(videoTs), before);
    }
}
