// Every way the pass refuses a set: the code, the file name, the location,
// and a set left exactly as it was.
#include <fstream>

#include <gtest/gtest.h>

#include "engine/pass_fixtures.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

// A file the builder did not write.
void createFile(const fs::path& path, uint64_t bytes)
{
    // One byte is enough to make the file exist. The temporary stream closes at the end of this
    // statement, so the byte is on disk before resizeFile sets the final length.
    std::ofstream(path, std::ios::binary).put('\0');
    resizeFile(path, bytes);
}

// For rows whose fault lies in the files or the host options: the plan is built as it stands.
void none(SetPlan&) {}
// For rows whose fault is already in the plan: nothing changes after the build.
void untouched(BuiltSet&, HostOptions&) {}

// The base set as described, then tampered with.
std::function<void(const fs::path&, HostOptions&)> planned(std::function<void(SetPlan&)> describe,
                                                           std::function<void(BuiltSet&, HostOptions&)> tamper)
{
    // Both functions are captured by value because the returned function outlives this call.
    // Nothing is built until it gets a directory. The order matters: describe must run before
    // build to reach the written fields, and tamper after it, when there are files to resize,
    // remove or add.
    return [describe, tamper](const fs::path& dir, HostOptions& options) {
        SetPlan plan = twoTitleSets();
        describe(plan);
        BuiltSet set = build(plan, dir);
        tamper(set, options);
    };
}

// The faults are sized against the base set. 3 * 2048 + 1 bytes is one over three sectors, and
// 2049 is one over one. Title set 1 has 10 + 20 = 30 title sectors, so a claim of 31 is one short,
// as is a claim of 5 for the 4-sector VMG menu. A claim of 524288 is one sector more than a single
// VOB file can hold, so a host that offers one file lacks the second. A change to twoTitleSets can
// therefore turn a row into a different failure.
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
             // This provider ID relaxes the size check for title VOBs only, and the row proves
             // that menus stay exact.
             s.providerId = "DVD-VR01";
             // The menu VOB has 3 sectors, so the file is larger than its cells. The same kind of
             // surplus is accepted for title VOBs.
             s.titleSets[0].menuCells.claim = 2;
         },
         untouched),
     ERR_SIZE_MISMATCH, "VTS_01_0.VOB", NameIs::Given, vts(1)},
    {"TitleVobsDoNotAddUp", planned([](SetPlan& s) { s.titleSets[0].titleCells.claim = 31; }, untouched),
     ERR_SIZE_MISMATCH, "", NameIs::Given, vob(1, VOB_FILE_ALL)},
    {"VrProviderTitleVobsSmallerThanCells",
     planned(
         [](SetPlan& s) {
             // A leading part of "DVD-VR01" also selects the relaxed check, so the refusal below
             // does not come from the strict one.
             s.providerId = "DVD-VR";
             // 10 + 20 = 30 sectors on disk against 31 claimed: the relaxed check lets files be
             // larger than the cells, not smaller.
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
             // The set has two title sets, but the second title names number 3. The stored start
             // of 0 does not excuse it, and the VMG IFO is blamed because it holds the table.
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

// A fixture of its own gives this table its own suite name; runRow comes from the base.
class PassFailure : public FailureTable {};

} // namespace

TEST_P(PassFailure, FailsWithItsCodeNameAndLocationAndWritesNothing) { runRow(); }

// Each row runs once in each storage mode. The row's name becomes part of the test name, so it
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryRefusal, PassFailure,
                         ::testing::Combine(::testing::ValuesIn(FAILURES), eachStorageMode()), rowAndMode<FailureRow>);

namespace {

// One title set after a 3-sector VMG IFO and BUP (VMG_EA 5), its own IFO 3
// sectors and no menu: it starts at sector 6, its title VOBs at sector 3.
SetPlan oneTitleSet(std::vector<VobSize> titleVobs)
{
    SetPlan plan;
    plan.providerId = STRICT_PROVIDER;
    // No menu size is given, so the title VOBs directly follow the IFO.
    plan.titleSets = {titleSet(std::move(titleVobs))};
    // Stale, so the run must work the addresses out.
    plan.titleSets[0].fields.vtsEa = 1;
    // 99 is stale as well: the title set starts at sector 6.
    plan.titles = std::vector<Title>{{1, 1, 99}};
    return plan;
}

// Addresses name the last sector counted from the title set's own start, so they are one less than
// the size: 3 + 600 + 3 = 606 sectors end at 605.
ExpectedLayout oneTitleSetEndingAt(uint32_t vtsEa) { return handWorkedLayout({5, 2, 0}, {{6, vtsEa, 2, 0, 3}}); }

// Runs the library on the plan's set and compares what it leaves with the
// hand-worked addresses.
void expectRepairedTo(const SetPlan& plan, const ExpectedLayout& layout)
{
    TempDir dir;
    const BuiltSet set = build(plan, dir.path());
    TestHost host(dir.path());
    const RunOutcome outcome = runOn(host);
    // A fatal failure leaves only this helper, not the calling test, but it does keep a failed run
    // from being committed.
    ASSERT_EQ(outcome.result, 0) << outcome.log;
    // The run only prepares patched copies. Until they are taken over, the files compared below
    // would still hold the stale addresses.
    host.commitReplacements();
    EXPECT_TRUE(matchesLayout(set, layout));
}

} // namespace

TEST(PassTitleVobs, FileCountFollowsTheClaimNotTheOffer)
{
    // One sector more than a file can hold needs two files: 3 + 524,288 + 3.
    expectRepairedTo(oneTitleSet({524287, 1}), oneTitleSetEndingAt(524293));
    // Three that add up to the claim are fine: 3 + 600 + 3.
    SetPlan three = oneTitleSet({100, 200, 300});
    // 600 sectors would fit in one file, yet all three files must count towards the total.
    three.titleSets[0].titleCells.claim = 600;
    expectRepairedTo(three, oneTitleSetEndingAt(605));
}

TEST(PassTitleVobs, EmptyTitleCellTableClaimsOneSector)
{
    SetPlan plan = oneTitleSet({1});
    // With no cells the claim is still one sector, which the 1-sector VOB meets: 3 + 1 + 3 ends at
    // 6.
    plan.titleSets[0].titleCells.cells = std::vector<Cell>{};
    expectRepairedTo(plan, oneTitleSetEndingAt(6));
}

// An end address of 12n + 9 takes in one more cell than n: here the third,
// which holds the largest last sector (29, so 30 sectors).
TEST(PassTitleVobs, ACellTableCountsTheCellsItsEndAddressReaches)
{
    SetPlan plan = oneTitleSet({30});
    plan.titleSets[0].titleCells.cells = std::vector<Cell>{{0, 9}, {10, 19}, {20, 29}};
    // This gives 33. Counting only two cells would claim 20 sectors and clash with the 30-sector
    // file under the strict check.
    plan.titleSets[0].titleCells.endAddress = 12 * 2 + 9;
    expectRepairedTo(plan, oneTitleSetEndingAt(35));
}

TEST(PassTitleVobs, VrProviderAcceptsLargerTitleVobsAndCountsTheirRealSize)
{
    SetPlan plan = oneTitleSet({10, 20});
    plan.providerId = "DVD-VR01";
    // The files hold 10 + 20 = 30 sectors, 5 more than the cells claim.
    plan.titleSets[0].titleCells.claim = 25;
    expectRepairedTo(plan, oneTitleSetEndingAt(35)); // 3 + 30 + 3: the files, not the cells
}

TEST(PassHandles, TitleSetOfferedOnlyAfterLoadingIsAnInternalError)
{
    struct LateGroupHost : TestHost {
        using TestHost::TestHost;
        // Only the very first call returns null, whatever the index. The plan has a single title
        // set, so that call is the one made while binding.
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
    // The whole flag word is compared: the error names a title set but no VOB file.
    EXPECT_EQ(outcome.info.flags, DOMAIN_VALID | VTS_VALID);
}
