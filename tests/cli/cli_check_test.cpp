// `ploverdane check` on the shipped sets: its exit status, what it prints,
// and that it never changes the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "cli/cli_json.h"
#include "cli/cli_runner.h"
#include "cli/layout_changes.h"
#include "support/byte_access.h"
#include "support/expected_layout.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

using Damage = std::function<void(const fs::path& videoTs)>;

void noDamage(const fs::path&) {}
void removeFirstTitleVob(const fs::path& videoTs) { fs::remove(videoTs / "VTS_01_1.VOB"); }
void breakIdentifier(const fs::path& videoTs) { pokeBytes(videoTs / "VTS_02_0.IFO", 0, "DVDVIDEO-VMG"); }
void removeBup(const fs::path& videoTs) { fs::remove(videoTs / "VTS_03_0.BUP"); }
void addCaseTwin(const fs::path& videoTs) { fs::copy_file(videoTs / "VTS_02_0.IFO", videoTs / "vts_02_0.ifo"); }

} // namespace

TEST(CliCheck, ExitStatusTellsConsistentFromStaleFromBrokenAndTheFolderStaysAsItWas)
{
    struct Case {
        const char* sample;
        Damage damage;
        int status;
        const char* errorLine; // exactly, or null for none
    } cases[] = {
        {"consistent", noDamage, 0, nullptr},
        {"stale", noDamage, 1, nullptr},
        {"grown", noDamage, 1, nullptr},
        {"stale", removeFirstTitleVob, 2,
         "ploverdane check: a file the set needs is missing (error -21, ERR_FILE_MISSING); file VTS_01_1.VOB; "
         "in title set 1, title VOB file 1\n"},
        {"consistent", breakIdentifier, 2,
         "ploverdane check: file does not begin with DVDVIDEO-VMG/-VTS (error -20, ERR_BAD_IDENTIFIER); file "
         "VTS_02_0.IFO; in title set 2\n"},
        {"stale", removeBup, 2,
         "ploverdane check: a file the set needs is missing (error -21, ERR_FILE_MISSING); file VTS_03_0.BUP; "
         "in title set 3\n"},
        {"consistent", addCaseTwin, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        TempDir dir;
        const fs::path set = copySample(c.sample, dir.path());
        c.damage(set / "VIDEO_TS");
        const auto before = folderState(set / "VIDEO_TS");

        const CliResult result = runCli({"check", set.string()});
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        EXPECT_EQ(folderState(set / "VIDEO_TS"), before);
        if (c.status != 2) {
            EXPECT_EQ(result.err, "");
            continue;
        }
        EXPECT_EQ(result.out, "");
        if (c.errorLine) {
            EXPECT_EQ(result.err, c.errorLine);
        }
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// Each field the layout moves is one change, in the IFO and the BUP apart:
// title starts in the stale set, the title set's own addresses too in the
// grown one; none in the consistent one.
TEST(CliCheck, JsonListsEachFieldTheLayoutMovesWithOldAndNewValue)
{
    for (const char* sample : {"stale", "grown", "consistent"}) {
        SCOPED_TRACE(sample);
        TempDir dir;
        const fs::path videoTs = copySample(sample, dir.path()) / "VIDEO_TS";
        std::vector<LayoutChange> expected = changesTheLayoutAsks(builtSetOf(videoTs));
        ASSERT_EQ(expected.empty(), std::string(sample) == "consistent");

        const CliResult result = runCli({"check", "--json", videoTs.string()});
        ASSERT_EQ(result.exitStatus, expected.empty() ? 0 : 1) << result.err;
        const nlohmann::json document = parseJsonOutput(result.out);
        std::vector<LayoutChange> listed = changesInJson(document);
        std::sort(expected.begin(), expected.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(document.at("consistent"), expected.empty());
    }
}

TEST(CliCheck, QuietPrintsNothingLogKeepsTheReportAndNoPrivateLogIsLeft)
{
    TempDir dir, tmp;
    const fs::path set = copySample("stale", dir.path());
    const std::map<std::string, std::string> env{{"TMPDIR", tmp.path().string()}};

    const CliResult quiet = runCli({"check", "--quiet", set.string()}, env);
    EXPECT_EQ(quiet.exitStatus, 1);
    EXPECT_EQ(quiet.out + quiet.err, "");

    const std::string log = dir.file("report.txt");
    const CliResult logged = runCli({"check", "--log", log, set.string()}, env);
    EXPECT_EQ(logged.exitStatus, 1);
    const std::string report = readFileText(log);
    EXPECT_EQ(report.rfind("BEGIN Ploverdane", 0), 0u) << report;
    EXPECT_NE(report.find("patch: VIDEO_TS.BUP"), std::string::npos) << report;
    EXPECT_NE(report.find("  succeeded."), std::string::npos) << report;

    EXPECT_TRUE(fs::is_empty(tmp.path())) << "the private copy of the report was left behind";
}

TEST(CliCheck, HelpVersionAndUsageErrorsFollowTheUsualConventions)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* outStart;
    } cases[] = {
        {{"--version"}, 0, "ploverdane 1.14\n"},
        {{"--help"}, 0, "Checks and fixes"},
        {{"fix", "--help"}, 0, "Rewrite the stale addresses"},
        {{}, 2, ""},
        {{"check"}, 2, ""},
        {{"check", "--no-such-option", "."}, 2, ""},
    };
    for (const Case& c : cases) {
        const CliResult result = runCli(c.args);
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.out.rfind(c.outStart, 0), 0u) << result.out;
        EXPECT_EQ(result.err.empty(), c.status == 0) << result.err;
    }
    EXPECT_NE(runCli({"--help"}).out.find("Exit status"), std::string::npos);
}
