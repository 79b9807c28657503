// Work in a process beside the command's, and the judge's word carried
// back from there: what arrives is what the work gave, a failure arrives as
// one, with its file, and a process nobody waits for does not outlive its
// object.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/host_error.h"
#include "judge/judgement_text.h"
#include "platform/side_process.h"

using namespace ploverdane_cli;

TEST(SideProcess, TheAnswerIsTheWorksTextWhateverItHolds)
{
    // Linux pipes hold 65536 bytes by default, so the work can finish writing only while answer()
    // is reading; waiting for its end before reading would hang here.
    std::string text(200000, 'x'); // more than a pipe holds at once
    text[0] = 'F';
    // The length is given because a string built from the bare literal would stop at the zero byte
    // and add nothing.
    text += std::string("\0\n", 2);
    SideProcess side([&text] { return text; });
    EXPECT_EQ(side.answer(), text);
    // No text at all is still an answer, not to be taken for a work that died before writing.
    SideProcess empty([] { return std::string(); });
    EXPECT_EQ(empty.answer(), "");
}

TEST(SideProcess, AWorkThatFailsOrDiesGivesAFailure)
{
    // The work has to run in another process: abort() or SIGKILL here would end the whole test
    // run. SIGKILL cannot be caught, so that work has no chance to report its own failure.
    const std::pair<const char*, std::function<std::string()>> cases[] = {
        {"threw", []() -> std::string { throw HostError("no such thing"); }},
        {"aborted", []() -> std::string { std::abort(); }},
        {"killed itself",
         []() -> std::string {
             ::raise(SIGKILL);
             return "never";
         }},
    };
    for (const auto& [name, work] : cases) {
        SCOPED_TRACE(name);
        SideProcess side(work);
        // Only answer() stands inside the check, so a constructor that threw would fail the test.
        EXPECT_THROW(side.answer(), HostError);
    }
    try {
        SideProcess side([]() -> std::string { throw HostError("no such thing"); });
        side.answer();
    } catch (const HostError& failure) {
        EXPECT_STREQ(failure.what(), "no such thing");
    }
}

TEST(SideProcess, OneNotWaitedForIsStoppedWithItsObject)
{
    const auto start = std::chrono::steady_clock::now();
    {
        // pause() returns after a handled signal, hence the loop. This work never ends by itself,
        // so a destructor that merely waited for it would hang.
        SideProcess side([]() -> std::string {
            for (;;) ::pause();
        });
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

namespace {

PlayerFinding everyPart()
{
    PlayerFinding finding(PlayerFindingKind::OTHER_NAVIGATION_PACK, "cell 2 of VTS_01_0.IFO \"starts\"\nelsewhere");
    finding.file = "VTS_01_0.IFO";
    finding.field = "VTS_C_ADT";
    finding.titleSet = 1;
    finding.title = 3;
    finding.cell = 2;
    finding.menu = true;
    // A negative number and one past 32 bits (2^40 is 1099511627776) show a sign or upper half
    // lost on the way.
    finding.sector = -5;
    finding.found = int64_t{1} << 40;
    return finding;
}

} // namespace

TEST(JudgementText, AJudgementComesBackWithEveryPartOfItsFindings)
{
    FolderJudgement judged;
    judged.damage = {everyPart(), PlayerFinding(PlayerFindingKind::NO_TITLE_SET, "bare")};
    judged.bupDifferences = {{"VTS_02_0.BUP", "VTS_02_0.IFO", 26}};
    const FolderJudgement back = judgementFromText(textOfJudgement(judged));
    // Stops the test here on a wrong count, since the indexing below would otherwise read past the
    // end.
    ASSERT_EQ(back.damage.size(), 2u);
    const PlayerFinding& full = back.damage[0];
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
    // Parts that were never set must come back unset, not as zero or an empty name.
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
        // The text carries a failure instead of a judgement, and reading it throws that failure
        // again, with message and file still apart.
        judgementFromText(textOfFailure(HostError("cannot be read: Permission denied", "/discs/A/VTS_01_1.VOB")));
        ADD_FAILURE() << "no failure";
    } catch (const HostError& failure) {
        EXPECT_STREQ(failure.what(), "cannot be read: Permission denied");
        EXPECT_EQ(failure.file(), std::filesystem::path("/discs/A/VTS_01_1.VOB"));
    }
    // From nothing and a cut-off object to the wrong type outside or inside; the last has both
    // lists, but a finding with nothing in it. Each must surface as HostError, not as another
    // exception type.
    for (const char* broken : {"", "{", "[]", "{\"damage\": 3}", "{\"damage\": [{}], \"bupDifferences\": []}"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(judgementFromText(broken), HostError);
    }
}
