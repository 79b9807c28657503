// Every way the pass refuses a set: the code, the file name, the location,
// and a set left exactly as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/pass_fixtures.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

// A file the builder did not write.
void createFile(const fs::path& path, uint64_t bytes)
{
    std::ofstream(path, std::ios::binary).put('\0');
    resizeFile(path, bytes);
}

SetPlan baseSet()
{
    SetPlan plan;
    plan.providerId = STRICT_PROVIDER;
    plan.vmg.menuVob = VobSize(4);
    plan.titleSets = {titleSet({10, 20}, VobSize(3)), titleSet({5})};
    return plan;
}

void none(SetPlan&) {}
void untouched(BuiltSet&, HostOptions&) {}

// The base set as described, then tampered with.
std::function<void(const fs::path&, HostOptions&)> planned(std::function<void(SetPlan&)> describe,
                                                           std::function<void(BuiltSet&, HostOptions&)> tamper)
{
    return [describe, tamper](const fs::path& dir, HostOptions& options) {
        SetPlan plan = baseSet();
        describe(plan);
        BuiltSet set = build(plan, dir);
        tamper(set, options);
    };
}

const FailureRow FAILURES[] = {
    {"IfoNotWholeSectors",
     planned(none, [](BuiltSet& s, HostOptions&) { resizeFile(s.titleSet(2).ifo, 3 * 2048 + 1); }), ERR_BAD_FILE_SIZE,
     "VTS_02_0.IFO", NameIs::Given, vts(2)},
    {"MenuVobEmpty", planned(none, [](BuiltSet& s, HostOptions&) { resizeFile(*s.vmg.menuVob, 0); }), ERR_BAD_FILE_SIZE,
     "VIDEO_TS.VOB", NameIs::Given, VMG},
    {"TitleVobNotWholeSectors",
     planned(none, [](BuiltSet& s, HostOptions&) { resizeFile(s.titleSet(1).titleVobs[1], 2049); }), ERR_BAD_FILE_SIZE,
     "VTS_01_2.VOB", NameIs::Given, vob(1, 2)},
    {"VtsIfoSaysVmg", planned([](SetPlan& s) { s.titleSets[0].identifier = "DVDVIDEO-VMG"; }, untouched),
     ERR_BAD_IDENTIFIER, "VTS_01_0.IFO", NameIs::Given, vts(1)},
    {"VmgBupSaysVts", planned([](SetPlan& s) { s.vmg.bupIdentifier = "DVDVIDEO-VTS"; }, untouched), ERR_BAD_IDENTIFIER,
     "VIDEO_TS.BUP", NameIs::Given, VMG},
    {"VmgMenuMissing", planned(none, [](BuiltSet& s, HostOptions&) { fs::remove(*s.vmg.menuVob); }), ERR_FILE_MISSING,
     "VIDEO_TS.VOB", NameIs::Given, VMG},
    {"VtsMenuMissing", planned(none, [](BuiltSet& s, HostOptions&) { fs::remove(*s.titleSet(1).menuVob); }),
     ERR_FILE_MISSING, "VTS_01_0.VOB", NameIs::Given, vts(1)},
    {"TitleVobMissing",
     planned([](SetPlan& s) { s.titleSets[0].titleCells.claim = 524288; },
             [](BuiltSet&, HostOptions& o) { o.titleVobCount[1] = 1; }),
     ERR_FILE_MISSING, "VTS_01_2.VOB", NameIs::Given, vob(1, 2)},
    {"VmgMenuUnexpected", planned([](SetPlan& s) { s.vmg.fields.vmgmVobsSa = 0; }, untouched), ERR_UNEXPECTED_FILE,
     "VIDEO_TS.VOB", NameIs::Given, VMG},
    {"VtsMenuUnexpected",
     planned([](SetPlan& s) { s.titleSets[1].fields.vtsmVobsSa = 0; },
             [](BuiltSet& s, HostOptions&) { createFile(s.dir / "VTS_02_0.VOB", 2048); }),
     ERR_UNEXPECTED_FILE, "VTS_02_0.VOB", NameIs::Given, vts(2)},
    {"UnlistedTitleSet", planned([](SetPlan& s) { s.vmg.fields.vtsNs = 1; }, untouched), ERR_UNLISTED_TITLE_SET, "",
     NameIs::Given, vts(2)},
    {"MenuVobSizeDiffers", planned([](SetPlan& s) { s.vmg.menuCells.claim = 5; }, untouched), ERR_SIZE_MISMATCH,
     "VIDEO_TS.VOB", NameIs::Given, VMG},
    {"MenuVobSizeDiffersEvenForVrProvider",
     planned(
         [](SetPlan& s) {
             s.providerId = "DVD-VR01";
             s.titleSets[0].menuCells.claim = 2;
         },
         untouched),
     ERR_SIZE_MISMATCH, "VTS_01_0.VOB", NameIs::Given, vts(1)},
    {"TitleVobsDoNotAddUp", planned([](SetPlan& s) { s.titleSets[0].titleCells.claim = 31; }, untouched),
     ERR_SIZE_MISMATCH, "", NameIs::Given, vob(1, VOB_FILE_ALL)},
    {"VrProviderTitleVobsSmallerThanCells",
     planned(
         [](SetPlan& s) {
             s.providerId = "DVD-VR";
             s.titleSets[0].titleCells.claim = 31;
         },
         untouched),
     ERR_SIZE_MISMATCH, "", NameIs::Given, vob(1, VOB_FILE_ALL)},
    {"TenTitleVobs",
     planned([](SetPlan& s) { s.titleSets[1].titleVobs = std::vector<VobSize>(10, VobSize(1)); }, untouched),
     ERR_TOO_MANY_VOB_FILES, "", NameIs::Given, vob(2, 10)},
    {"TenthTitleVobMeasuredFirst",
     planned([](SetPlan& s) { s.titleSets[1].titleVobs = std::vector<VobSize>(9, VobSize(1)); },
             [](BuiltSet& s, HostOptions&) { createFile(s.dir / "VTS_02_10.VOB", 100); }),
     ERR_BAD_FILE_SIZE, "VTS_02_10.VOB", NameIs::Given, vob(2, 10)},
    {"TitleSearchTableMissing", planned([](SetPlan& s) { s.vmg.fields.ttSrptSa = 0; }, untouched), ERR_TABLE_MISSING,
     "VIDEO_TS.IFO", NameIs::Given, VMG},
    {"MenuCellTableMissing", planned([](SetPlan& s) { s.vmg.fields.vmgmCAdtSa = 0; }, untouched), ERR_TABLE_MISSING,
     "VIDEO_TS.IFO", NameIs::Given, VMG},
    {"TitleCellTableMissing", planned([](SetPlan& s) { s.titleSets[1].fields.vtsCAdtSa = 0; }, untouched),
     ERR_TABLE_MISSING, "VTS_02_0.IFO", NameIs::Given, vts(2)},
    {"TitleInATitleSetTheVmgDoesNotCount",
     planned(
         [](SetPlan& s) {
             s.titles = std::vector<Title>{{1, 1, std::nullopt}, {3, 1, 0}};
         },
         untouched),
     ERR_UNLISTED_TITLE_SET, "VIDEO_TS.IFO", NameIs::Given, VMG},
    {"CellTableBeyondItsFile", planned([](SetPlan& s) { s.titleSets[0].fields.vtsCAdtSa = 0x00FFFFFF; }, untouched),
     ERR_TABLE_OUTSIDE_FILE, "VTS_01_0.IFO", NameIs::Given, vts(1)},
    {"CellTableClaimingBillionsOfCells",
     planned([](SetPlan& s) { s.titleSets[0].titleCells.endAddress = 0xFFFFFFFF; }, untouched), ERR_TABLE_OUTSIDE_FILE,
     "VTS_01_0.IFO", NameIs::Given, vts(1)},
    {"TitleTableBeyondItsFile", planned([](SetPlan& s) { s.vmg.fields.ttSrptSa = 0x200000; }, untouched),
     ERR_TABLE_OUTSIDE_FILE, "VIDEO_TS.IFO", NameIs::Given, VMG},
    {"TitleTableClaimingMoreTitlesThanItHolds", planned([](SetPlan& s) { s.vmg.fields.ttNs = 65535; }, untouched),
     ERR_FILE_SYSTEM, "VIDEO_TS.IFO", NameIs::Full, VMG},
};

class PassFailure : public FailureTable {};

} // namespace

TEST_P(PassFailure, FailsWithItsCodeNameAndLocationAndWritesNothing) { runRow(); }

INSTANTIATE_TEST_SUITE_P(EveryRefusal, PassFailure,
                         ::testing::Combine(::testing::ValuesIn(FAILURES), eachStorageMode()), rowAndMode<FailureRow>);

TEST(PassTitleVobs, FileCountFollowsTheClaimNotTheOffer)
{
    // One sector more than a file can hold needs two files; three that add
    // up to the claim are fine.
    TempDir dir;
    SetPlan plan;
    plan.providerId = STRICT_PROVIDER;
    plan.titleSets = {titleSet({524287, 1})};
    build(plan, dir.path());
    TestHost two(dir.path());
    EXPECT_EQ(runOn(two).result, 0);

    TempDir three;
    plan.titleSets = {titleSet({100, 200, 300})};
    plan.titleSets[0].titleCells.claim = 600;
    build(plan, three.path());
    TestHost host(three.path());
    EXPECT_EQ(runOn(host).result, 0);
}

TEST(PassTitleVobs, EmptyTitleCellTableClaimsOneSector)
{
    TempDir dir;
    SetPlan plan;
    plan.providerId = STRICT_PROVIDER;
    plan.titleSets = {titleSet({1})};
    plan.titleSets[0].titleCells.cells = std::vector<Cell>{};
    build(plan, dir.path());
    TestHost host(dir.path());
    EXPECT_EQ(runOn(host).result, 0);
}

TEST(PassTitleVobs, VrProviderAcceptsLargerTitleVobsAndCountsTheirRealSize)
{
    TempDir dir;
    SetPlan plan;
    plan.providerId = "DVD-VR01";
    plan.titleSets = {titleSet({10, 20})};
    plan.titleSets[0].titleCells.claim = 25;
    BuiltSet set = build(plan, dir.path());
    TestHost host(dir.path());
    ASSERT_EQ(runOn(host).result, 0);
    host.commitReplacements();
    EXPECT_TRUE(matchesLayout(set, expectedLayout(set))); // VTS_EA from 30 sectors of VOBs
}

TEST(PassHandles, TitleSetOfferedOnlyAfterLoadingIsAnInternalError)
{
    struct LateGroupHost : TestHost {
        using TestHost::TestHost;
        VtsFileGroup* GetVtsGroup(uint32_t index) override
        {
            // Not offered while the files are bound, offered to the pass.
            return ++asked == 1 ? nullptr : TestHost::GetVtsGroup(index);
        }
        int asked = 0;
    };
    TempDir dir;
    SetPlan plan;
    plan.titleSets = {titleSet({4})};
    build(plan, dir.path());
    LateGroupHost host(dir.path());
    const RunOutcome outcome = runOn(host);
    EXPECT_EQ(outcome.result, ERR_INTERNAL);
    EXPECT_EQ(outcome.info.flags, DOMAIN_VALID | VTS_VALID);
}
