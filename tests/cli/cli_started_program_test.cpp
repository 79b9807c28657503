// A program started beside the command, and the judge's word carried back
// from there: what arrives is what it wrote, a failure arrives as one, with
// its file, and a program nobody waits for does not outlive its object.
#include <chrono>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/host_error.h"
#include "judge/judgement_text.h"
#include "platform/held_folder.h"
#include "platform/posix_descriptor.h"
#include "platform/started_program.h"
#include "support/temp_dir.h"

using namespace ploverdane_cli;
using ploverdane_test::TempDir;
namespace fs = std::filesystem;

namespace {

// Runs the script to its end in a shell and returns its output; a failure passes through as the
// exception. Without a folder, none is handed down.
std::string answerOf(const std::string& script, const HeldFolder* folder = nullptr)
{
    StartedProgram program("/bin/sh", {"-c", script}, folder);
    return program.answer();
}

} // namespace

TEST(StartedProgram, TheAnswerIsAllItWritesToItsStandardOutput)
{
    // More than a pipe holds at once, and bytes a text would not have.
    EXPECT_EQ(answerOf("head -c 200000 /dev/zero"), std::string(200000, '\0'));
    // The doubled backslash leaves \n for the shell's printf to turn into a newline. The c goes to
    // standard error and must stay out of the answer.
    EXPECT_EQ(answerOf("printf 'a\\nb'; printf c >&2"), "a\nb");
    EXPECT_EQ(answerOf("true"), "");
}

TEST(StartedProgram, OneThatFailsOrDiesGivesAFailure)
{
    // Output written before a failing exit must not pass for an answer, so "partial" is dropped
    // for an exception. In the last script the shell itself starts and then fails to exec, so the
    // failure shows only in how it ends.
    for (const char* script : {"printf partial; exit 3", "kill -9 $$", "exec /nonexistent/program"}) {
        SCOPED_TRACE(script);
        EXPECT_THROW(answerOf(script), HostError);
    }
    // Here the program itself cannot be started, and the constructor already throws; answer() is
    // never called.
    EXPECT_THROW(StartedProgram("/nonexistent/program", {}, nullptr), HostError);
}

// The started program reads the folder through the descriptor handed down,
// whatever its path has become, and gets nothing else of the command's.
TEST(StartedProgram, TheFolderHeldIsHandedDownAndNothingElse)
{
    TempDir dir;
    const fs::path folder = dir.path() / "VIDEO_TS";
    fs::create_directory(folder);
    std::ofstream(folder / "VIDEO_TS.IFO") << "x";
    const HeldFolder held(folder);
    // Renamed after it was opened: the old path now leads nowhere, so only the open descriptor can
    // still reach the folder.
    fs::rename(folder, dir.path() / "moved");
    // /proc/self is that of ls, so the descriptor must stay open through the shell and into the
    // programs it runs. The closing slash makes ls list the folder instead of the link.
    EXPECT_EQ(answerOf("ls /proc/self/fd/3/", &held), "VIDEO_TS.IFO\n");
    const Descriptor other(dir.path(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(other);
    // With equal numbers the probe would find the handed folder and print "open", though nothing
    // else had been passed on.
    ASSERT_NE(other.get(), HANDED_FOLDER_DESCRIPTOR);
    // The path is resolved by the shell that runs the test, so it looks at the started program's
    // descriptors, not at this process's own.
    const std::string probe = "/proc/self/fd/" + std::to_string(other.get());
    EXPECT_EQ(answerOf("test -e " + probe + " && echo open || echo closed", &held), "closed\n");
}

TEST(StartedProgram, OneNotWaitedForIsStoppedWithItsObject)
{
    const auto start = std::chrono::steady_clock::now();
    {
        // Sleeps far longer than the 10 seconds allowed below, so a destructor that waited for the
        // program instead of stopping it would fail the check.
        StartedProgram program("/bin/sh", {"-c", "sleep 60"}, nullptr);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

namespace {

PlayerFinding everyPart()
{
    // The quotes and the line break would break the carried text if they were not escaped; the
    // other parts get values unlike those of a bare finding, so a dropped one shows.
    PlayerFinding finding(PlayerFindingKind::OTHER_NAVIGATION_PACK, "cell 2 of VTS_01_0.IFO \"starts\"\nelsewhere");
    finding.file = "VTS_01_0.IFO";
    finding.field = "VTS_C_ADT";
    finding.titleSet = 1;
    finding.title = 3;
    finding.cell = 2;
    finding.menu = true;
    finding.sector = -5;
    finding.found = int64_t{1} << 40;
    return finding;
}

} // namespace

TEST(JudgementText, AJudgementComesBackWithEveryPartOfItsFindings)
{
    FolderJudgement judged;
    // One finding with everything set and one with only kind and text, in this order, which the
    // checks by index rely on.
    judged.damage = {everyPart(), PlayerFinding(PlayerFindingKind::NO_TITLE_SET, "bare")};
    judged.bupDifferences = {{"VTS_02_0.BUP", "VTS_02_0.IFO", 26}};
    const FolderJudgement back = judgementFromText(textOfJudgement(judged));
    ASSERT_EQ(back.damage.size(), 2u);
    const PlayerFinding& full = back.damage[0];
    // Built afresh, so the comparison does not depend on the object that was turned into text.
    const PlayerFinding expected = everyPart();
    EXPECT_EQ(full.kind, expected.kind);
    EXPECT_EQ(full.text, expected.text);
    EXPECT_EQ(full.file, expected.file);
    EXPECT_EQ(full.field, expected.field);
    EXPECT_EQ(full.titleSet, expected.titleSet);
    EXPECT_EQ(full.title, expected.title);
    EXPECT_EQ(full.cell, expected.cell);
    EXPECT_EQ(full.menu, expected.menu);
    EXPECT_EQ(full.sector, expected.sector);
    EXPECT_EQ(full.found, expected.found);
    const PlayerFinding& bare = back.damage[1];
    EXPECT_EQ(bare.kind, PlayerFindingKind::NO_TITLE_SET);
    EXPECT_FALSE(bare.file || bare.field || bare.titleSet || bare.title || bare.cell || bare.sector || bare.found);
    EXPECT_FALSE(bare.menu);
    ASSERT_EQ(back.bupDifferences.size(), 1u);
    EXPECT_EQ(back.bupDifferences[0].bup, "VTS_02_0.BUP");
    EXPECT_EQ(back.bupDifferences[0].ifo, "VTS_02_0.IFO");
    EXPECT_EQ(back.bupDifferences[0].bytes, 26u);
}

TEST(JudgementText, AFailureComesBackAsItselfAndBrokenTextAsAFailure)
{
    try {
        judgementFromText(textOfFailure(HostError("cannot be read: Permission denied", "/discs/A/VTS_01_1.VOB")));
        // Reached only if nothing was thrown; without it, a failure read as a judgement would pass
        // unnoticed.
        ADD_FAILURE() << "no failure";
    } catch (const HostError& failure) {
        EXPECT_STREQ(failure.what(), "cannot be read: Permission denied");
        EXPECT_EQ(failure.file(), std::filesystem::path("/discs/A/VTS_01_1.VOB"));
    }
    // The fourth is sound JSON with a number where a list belongs, and the fifth has the right
    // lists around an empty finding, so being parsable is not enough.
    for (const char* broken : {"", "{", "[]", "{\"damage\": 3}", "{\"damage\": [{}], \"bupDifferences\": []}"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(judgementFromText(broken), HostError);
    }
}
