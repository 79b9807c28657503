// The reallocation pass end to end, through Mirvalen() and the test host:
// what it changes, in which order, what it logs, what the host sees.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/pass_fixtures.h"
#include "support/storage_mode.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> patchLines(const std::string& log)
{
    std::vector<std::string> lines;
    // The search resumes one character after each hit, so the lines come back in log order.
    for (size_t at = log.find("patch: "); at != std::string::npos; at = log.find("patch: ", at + 1))
        lines.push_back(log.substr(at, log.find('\n', at) - at));
    // If the last line has no line end, substr simply stops at the end of the log.
    return lines;
}

std::vector<std::string> callsMatching(const TestHost& host, const std::string& prefix)
{
    std::vector<std::string> matching;
    for (const std::string& call : host.calls())
        if (call.rfind(prefix, 0) == 0) matching.push_back(call);
    return matching;
}

} // namespace

TEST(ReallocationPass, WorkedExampleQueuesSixChangesAndLogsTheWholeRun)
{
    TempDir dir;
    BuiltSet set = build(strictWorkedExample(), dir.path());
    TestHost host(dir.path());
    const RunOutcome outcome = runOn(host);
    ASSERT_EQ(outcome.result, 0) << outcome.log;
    // Three fields change, each in the IFO and then in the BUP. Title VOBs follow the 20-sector
    // IFO, so they start at 20. The title set ends at 20 + 525,287 + 20 - 1 = 525,326. It starts
    // after the VMG's 12 + 100 + 12 = 124 sectors. The title set's own addresses are listed before
    // the VMG's title table.
    const std::vector<std::string> expected = {
        "patch: VTS_01_0.IFO at RBP 196 (VTSI_MAT::VTSTT_VOBS_SA), old: 22 => new: 20",
        "patch: VTS_01_0.BUP at RBP 196 (VTSI_MAT::VTSTT_VOBS_SA), old: 22 => new: 20",
        "patch: VTS_01_0.IFO at RBP 12 (VTSI_MAT::VTS_EA), old: 525.330 => new: 525.326",
        "patch: VTS_01_0.BUP at RBP 12 (VTSI_MAT::VTS_EA), old: 525.330 => new: 525.326",
        "patch: VIDEO_TS.IFO at RBP 2064 (TT_SRPT::TT_SRP#1::VTS_SA {VTSN=1, VTS_TTN=1}), old: 130 => new: 124",
        "patch: VIDEO_TS.BUP at RBP 2064 (TT_SRPT::TT_SRP#1::VTS_SA {VTSN=1, VTS_TTN=1}), old: 130 => new: 124",
    };
    EXPECT_EQ(patchLines(outcome.log), expected);
    // The whole log is compared character by character, so a change to its wording or number
    // format needs the expected file changed too. The shorter comparison above shows at once
    // whether the patches themselves differ.
    EXPECT_EQ(outcome.log, readFileText(fs::path(PLOVERDANE_TEST_DATA_DIR) / "expected" / "pass_worked_example.log"));
    host.commitReplacements();
    EXPECT_TRUE(matchesLayout(set, workedExampleLayout()));
}

namespace {
// Gives the tests that run in each storage mode a suite apart from the plain ReallocationPass
// tests.
class ReallocationPassInEachMode : public InEachStorageMode {};
} // namespace

TEST_P(ReallocationPassInEachMode, PatchedSetMatchesTheLayoutAndASecondRunChangesNothing)
{
    TempDir dir;
    BuiltSet set = build(staleThreeTitleSets(), dir.path());
    // The snapshot holds every file, but only the VOBs are compared at the end, as the IFO and BUP
    // files are meant to change.
    const auto vobsBefore = snapshotFolder(dir.path());
    HostOptions options;
    options.inMemory = inMemory();
    {
        // The inner block ends the first host before the second one opens the same folder.
        TestHost host(dir.path(), options);
        ASSERT_EQ(runOn(host).result, 0);
        // IFO and BUP of every domain: all four domains had changes.
        EXPECT_EQ(host.replacements().size(), 8u);
        host.commitReplacements();
    }
    EXPECT_TRUE(matchesLayout(set, staleThreeTitleSetsLayout())) << "memory mode " << inMemory();
    TestHost again(dir.path(), options);
    const RunOutcome second = runOn(again);
    EXPECT_EQ(second.result, 0);
    EXPECT_NE(second.log.find("modifications:\n*"), std::string::npos);
    // The heading checked above is logged in any case; this "none" is what shows that nothing was
    // left to patch.
    EXPECT_NE(second.log.find("*\nnone\n---"), std::string::npos);
    EXPECT_TRUE(again.replacements().empty());
    const auto after = snapshotFolder(dir.path());
    for (const auto& [name, content] : vobsBefore) {
        if (name.find(".VOB") != std::string::npos) {
            // at throws if the file has gone, so a lost VOB fails the test as surely as a changed
            // one.
            EXPECT_EQ(after.at(name), content) << name;
        }
    }
}

TEST(ReallocationPass, NothingToPatchCallsNoStorageAndAsksTheFlagsOnce)
{
    TempDir dir;
    SetPlan plan = strictWorkedExample();
    // Clearing the fields and the titles drops the stale values of the worked example and leaves
    // the builder to write consistent ones.
    plan.titleSets[0].fields = {};
    plan.titles.reset();
    build(plan, dir.path());
    TestHost host(dir.path());
    EXPECT_EQ(runOn(host).result, 0);
    // The two calls belong to different storage modes, so a sum of 0 rules out both.
    EXPECT_EQ(host.count("MakeTempFileNameSize") + host.count("AllocBuffer"), 0);
    // The second request for the flags comes with the first write, so a single one also shows that
    // no write began.
    EXPECT_EQ(callsMatching(host, "GetFlags").size(), 1u);
    EXPECT_TRUE(callsMatching(host, "NotifyResult").empty());
}

TEST(ReallocationPass, HostSeesTheCallProtocolOfARunWithChanges)
{
    TempDir dir;
    build(strictWorkedExample(), dir.path());
    TestHost host(dir.path());
    ASSERT_EQ(runOn(host).result, 0);
    // Each IFO and BUP: presence test, name size, name fetch; once each.
    EXPECT_EQ(callsMatching(host, "GetName(VIDEO_TS.IFO").size(), 3u);
    EXPECT_EQ(callsMatching(host, "GetName(VTS_01_0.BUP").size(), 3u);
    // VOBs only get the name fetch when measured.
    EXPECT_EQ(callsMatching(host, "GetName(VTS_01_2.VOB").size(), 2u);
    EXPECT_EQ(callsMatching(host, "GetFlags").size(), 2u); // the log line, the mode at the first write
    const std::vector<std::string> end = callsMatching(host, "NotifyResult");
    // Results are reported for the VMG first and then the title set, although the patch lines in
    // the log run the other way round.
    const std::vector<std::string> expectedEnd = {"NotifyResult(VIDEO_TS.IFO,1)", "NotifyResult(VIDEO_TS.BUP,1)",
                                                  "NotifyResult(VTS_01_0.IFO,1)", "NotifyResult(VTS_01_0.BUP,1)"};
    EXPECT_EQ(end, expectedEnd);
    // One temporary file for each IFO and BUP changed, however many patches it takes: VTS_01_0.IFO
    // has two.
    EXPECT_EQ(host.count("MakeTempFileNameSize"), 4);
    const std::vector<std::string>& calls = host.calls();
    const auto firstNotify = std::find(calls.begin(), calls.end(), "NotifyResult(VIDEO_TS.IFO,1)");
    // The iterator must be valid before the next line steps past it.
    ASSERT_NE(firstNotify, calls.end());
    // The host hears that a file succeeded directly before it is given the replacement.
    EXPECT_EQ(*(firstNotify + 1), "ReplaceWithFile(VIDEO_TS.IFO)");
    EXPECT_EQ(host.tempFilesLeft().size(), 4u); // taken over: the host owns them now
}

TEST_P(ReallocationPassInEachMode, FailureWhileApplyingDiscardsEveryCopy)
{
    TempDir dir;
    build(staleThreeTitleSets(), dir.path());
    const auto before = snapshotFolder(dir.path());
    HostOptions options;
    options.inMemory = inMemory();
    TestHost host(dir.path(), options);
    // The call that fails must belong to the storage mode in use, or the run would never meet it.
    host.answer(inMemory() ? "AllocBuffer" : "MakeTempFileNameFetch", 3, -77); // third file written
    const RunOutcome outcome = runOn(host);
    // The host's own code comes back unchanged rather than as one of the library's errors.
    EXPECT_EQ(outcome.result, -77);
    EXPECT_TRUE(host.replacements().empty());
    EXPECT_TRUE(host.tempFilesLeft().empty());
    // Counts match in both modes: with file storage the copies are covered by the check for
    // temporary files above.
    EXPECT_EQ(host.buffersFreed(), host.buffersAllocated());
    EXPECT_EQ(host.buffersOutstanding(), 0u);
    // Every file written so far, the failing one included, hears of the failure.
    EXPECT_EQ(host.notified().size(), 3u);
    // A storage failure carries no location: neither domain, title set nor VOB file is marked
    // valid.
    EXPECT_EQ(outcome.info.flags & (DOMAIN_VALID | VTS_VALID | VOB_FILE_VALID), 0);
    // The patched scheme must not be logged for a run whose changes were thrown away.
    EXPECT_EQ(outcome.log.find("file allocation scheme (patched)"), std::string::npos);
    EXPECT_EQ(snapshotFolder(dir.path()), before);
}

TEST(ReallocationPass, TitleSetsThatAreNotPresentTakeNoRoom)
{
    // VTS_Ns says 3; the host offers 2, title set 2 flagged not present.
    TempDir dir;
    SetPlan plan;
    plan.providerId = STRICT_PROVIDER;
    plan.titleSets = {titleSet({10}), titleSet({20}), titleSet({30})};
    plan.titles = std::vector<Title>{{1, 1, std::nullopt}, {2, 1, 500}, {3, 1, 600}, {3, 2, 0}};
    BuiltSet set = build(plan, dir.path());
    // All three title sets are built so that the VMG counts 3; the files of the last one are then
    // taken away.
    fs::remove(set.titleSet(3).ifo);
    fs::remove(set.titleSet(3).bup);
    fs::remove(set.titleSet(3).titleVobs[0]);
    HostOptions options;
    // The two title sets are absent in different ways: number 3 is not offered at all, while
    // number 2 is offered but flagged. Both must be treated alike.
    options.titleSetCount = 2;
    options.notPresent = {2};
    TestHost host(dir.path(), options);
    const RunOutcome outcome = runOn(host);
    ASSERT_EQ(outcome.result, 0) << outcome.log;
    // Titles of absent title sets move to 0; one already at 0 is left alone.
    const std::vector<std::string> lines = patchLines(outcome.log);
    // Titles 2 and 3 each change in the IFO and the BUP, which makes four lines. Title 1 already
    // has the right start, and title 4 already holds 0.
    ASSERT_EQ(lines.size(), 4u) << outcome.log;
    EXPECT_EQ(
        lines[0],
        "patch: VIDEO_TS.IFO at RBP 2076 (TT_SRPT::TT_SRP#2::VTS_SA {VTSN=2, VTS_TTN=1}), old: 500 => new: {invalid}");
    // Index 2, because the BUP line for title 2 comes in between. Entries are 12 bytes apart: 2064
    // for title 1, 2076 for title 2 and 2088 for title 3.
    EXPECT_EQ(
        lines[2],
        "patch: VIDEO_TS.IFO at RBP 2088 (TT_SRPT::TT_SRP#3::VTS_SA {VTSN=3, VTS_TTN=1}), old: 600 => new: {invalid}");
    EXPECT_TRUE(callsMatching(host, "VTS2.GetIfo").empty()); // nothing of it is asked for
}

TEST(ReallocationPass, SetWithoutTitleSetsStillReadsTheTitleTable)
{
    TempDir dir;
    SetPlan plan;
    plan.titles = std::vector<Title>{{0, 1, 5}}; // a title naming VTSN 0 compares with the VMG's start
    build(plan, dir.path());
    TestHost host(dir.path());
    const RunOutcome outcome = runOn(host);
    ASSERT_EQ(outcome.result, 0);
    // The new start is 0, which the log prints as {invalid}, just as for titles of absent title
    // sets.
    EXPECT_NE(outcome.log.find("(TT_SRPT::TT_SRP#1::VTS_SA {VTSN=0, VTS_TTN=1}), old: 5 => new: {invalid}"),
              std::string::npos);
    // With a count of zero the host is not asked for a single title set.
    EXPECT_TRUE(callsMatching(host, "GetVtsGroup").empty());
}

// The parameter is the storage mode alone, so the mode is enough to name each test.
INSTANTIATE_TEST_SUITE_P(EachStorageMode, ReallocationPassInEachMode, eachStorageMode(), modeOnly);
