/*
 * Checks the text of the allocation report, character for character. Hand-made DomainAllocation
 * records go through reportAllocation while a LogCapture collects the log, and the text is
 * compared with a stored file or searched for runs of lines. The two-element fields hold the value
 * as read at index 0 and as patched at index 1, and the patched flag picks which one is printed.
 * Most edge cases start from the worked VMG and title set and change a few fields, so a change to
 * those two shifts many expected numbers.
 */
#include "report/allocation_report.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log_sink.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace ploverdane {
namespace {

using ploverdane_test::LogCapture;

constexpr uint32_t UNSET = UNSET_ADDRESS;
// 54 is the width of a file row: a name of 12 and three columns of 13, each after a space, 12 + 3
// * 14. Dashes close the list of files and dots separate the domains.
const std::string FILE_RULE(54, '-');
const std::string DOT_LINE(54, '.');

// Takes the table by value, so that callers can pass a braced list or the table of a const case.
std::string report(AllocationTable table, bool patched)
{
    LogCapture capture;
    reportAllocation(table, patched);
    return capture.text();
}

std::string expectedText(const char* name)
{
    return ploverdane_test::readFileText(std::string(PLOVERDANE_TEST_DATA_DIR) + "/expected/" + name);
}

// A VMG with a 12-sector IFO and a 100-sector menu VOB, laid out the same in both modes.
DomainAllocation workedVmg()
{
    // The last sector is 123: 12 for the IFO, 100 for the menu VOB and 12 for the BUP, which is as
    // long as the IFO, make 124 sectors counted from 0.
    DomainAllocation vmg;
    vmg.domainType = DOMAIN_TYPE_VMG;
    vmg.start = {0, 0};
    vmg.ifoEndAddress = {11, 11};
    vmg.menuVobStart = {12, 12};
    vmg.menuVobSize = 100;
    vmg.endAddress = {123, 123};
    return vmg;
}

// Title set 1: a 20-sector IFO, no menu, title VOBs of 524,287 and 1,000
// sectors; as read it starts 6 sectors late with 2 spare sectors before
// the title VOBs and 2 after the BUP.
DomainAllocation workedTitleSet()
{
    // The fields after start count from the start of the title set. As patched, 20 + 524,287 +
    // 1,000 + 20 sectors end at 525,326; as read, the two gaps of 2 sectors move the end to
    // 525,330.
    DomainAllocation vts;
    vts.domainType = DOMAIN_TYPE_VTS;
    vts.titleSetNumber = 1;
    // As patched it follows the VMG directly, whose last sector is 123.
    vts.start = {130, 124};
    vts.ifoEndAddress = {19, 19};
    // A start of 0 means that there is no menu VOB.
    vts.menuVobStart = {0, 0};
    vts.titleVobStart = {22, 20};
    vts.titleVobSizes = {524287, 1000};
    vts.endAddress = {525330, 525326};
    return vts;
}

// A title set the host does not have: only its start is known.
DomainAllocation absentTitleSet(uint8_t number, uint32_t startAsRead)
{
    DomainAllocation vts;
    vts.domainType = DOMAIN_TYPE_VTS;
    vts.titleSetNumber = number;
    // The patched start stays 0, and the patched report prints that 0. The other addresses keep
    // their defaults and are expected as {unknown}.
    vts.start = {startAsRead, 0};
    return vts;
}

TEST(AllocationReport, WorkedExampleAsRead)
{
    EXPECT_EQ(report({workedVmg(), workedTitleSet()}, false), expectedText("report_worked_example_original.txt"));
}

TEST(AllocationReport, WorkedExampleAsPatched)
{
    EXPECT_EQ(report({workedVmg(), workedTitleSet()}, true), expectedText("report_worked_example_patched.txt"));
}

TEST(AllocationReport, EmptyTablePrintsNothing) { EXPECT_EQ(report({}, false), ""); }

// Not a line is formatted, not even handed to the log sink.
TEST(AllocationReport, NothingIsFormattedWithoutAnOpenLog)
{
    // The test proves nothing if an earlier one left a log open, so it stops here in that case.
    ASSERT_FALSE(logIsOpen());
    // A count that is reset or raised would leave -1, so finding -1 afterwards shows that neither
    // mode reached the formatting.
    logFormatPasses = -1;
    AllocationTable table = {workedVmg(), workedTitleSet()};
    reportAllocation(table, false);
    reportAllocation(table, true);
    EXPECT_EQ(logFormatPasses, -1);
}

// One table with the lines its report must and must not contain. The name also becomes part of the
// test's name, so it has to be unique and made of letters and digits.
struct ReportCase {
    const char* name;
    AllocationTable table;
    bool patched;
    std::vector<std::string> present; // each a run of whole lines
    std::vector<std::string> absent;
};

std::vector<ReportCase> reportCases()
{
    std::vector<ReportCase> cases;

    DomainAllocation vmgWithoutMenu = workedVmg();
    vmgWithoutMenu.menuVobStart = {0, 0};
    vmgWithoutMenu.menuVobSize = 0;
    // 12 sectors of IFO and 12 of BUP end at sector 23. The total is 24 * 2048 = 49,152 bytes, or
    // 48.0 KB, while the BUP's address is expected as {unknown}.
    vmgWithoutMenu.endAddress = {23, 23};
    cases.push_back({"VmgWithoutMenu",
                     {vmgWithoutMenu},
                     false,
                     {"VIDEO_TS.IFO        24.576            12             0\n"
                      "VIDEO_TS.BUP        24.576            12     {unknown}\n" +
                          FILE_RULE +
                          "\n"
                          "size:               49.152            24       48.0 KB\n",
                      "VMGM_VOBS_SA              0\n"},
                     {"VIDEO_TS.VOB", "{gap}"}});

    // The title VOB start stays at 20, so the starred row still has an address, 124 + 20 = 144.
    // Without VOB sizes its size and the BUP's address are {unknown}.
    DomainAllocation noTitleVobs = workedTitleSet();
    noTitleVobs.titleVobSizes = {};
    noTitleVobs.endAddress = {39, 39};
    cases.push_back({"TitleSetWithoutTitleVobs",
                     {workedVmg(), noTitleVobs},
                     true,
                     {"VTS_01_0.IFO        40.960            20           124\n"
                      "VTS_01_*.VOB     {unknown}     {unknown}           144\n"
                      "VTS_01_0.BUP        40.960            20     {unknown}\n" +
                      FILE_RULE + "\n"},
                     {"VTS_01_0.VOB", "VTS_01_1.VOB", "{gap}"}});

    // 525,461 is the sector after title set 1 as read, 130 + 525,331. The absent set adds nothing
    // to the total: 124 + 525,327 = 525,451 sectors.
    cases.push_back({"TitleSetNotPresent",
                     {workedVmg(), workedTitleSet(), absentTitleSet(2, 525461)},
                     true,
                     {"VTS_01_0.BUP        40.960            20       525.431\n" + DOT_LINE +
                          "\n"
                          "VTS_02_0.IFO     {unknown}     {unknown}             0\n"
                          "VTS_02_0.VOB     {unknown}     {unknown}     {unknown}\n"
                          "VTS_02_*.VOB     {unknown}     {unknown}     {unknown}\n"
                          "VTS_02_0.BUP     {unknown}     {unknown}     {unknown}\n" +
                          FILE_RULE +
                          "\n"
                          "size:        1.076.123.648       525.451       1.00 GB\n",
                      "VTS#02.....................\n"
                      "VTS_SA                    0\n"
                      "VTS_EA            {unknown}\n"
                      "VTSI_EA           {unknown}\n"
                      "VTSM_VOBS_SA      {unknown}\n"
                      "VTSTT_VOBS_SA     {unknown}\n"},
                     {"{gap}"}});

    DomainAllocation unreferenced = workedTitleSet();
    // Only the start is unknown. The sizes and both gaps inside the set come from addresses
    // relative to it, so they still print and count: 124 + 525,331 = 525,455. No gap can be given
    // before the set.
    unreferenced.start[0] = UNSET;
    cases.push_back({"TitleSetNoTitleRefersTo",
                     {workedVmg(), unreferenced},
                     false,
                     {"VIDEO_TS.BUP        24.576            12           112\n" + DOT_LINE +
                          "\n"
                          "VTS_01_0.IFO        40.960            20     {unknown}\n"
                          "{gap}                4.096             2     {unknown}\n"
                          "VTS_01_1.VOB 1.073.739.776       524.287     {unknown}\n"
                          "VTS_01_2.VOB     2.048.000         1.000     {unknown}\n"
                          "VTS_01_0.BUP        40.960            20     {unknown}\n"
                          "{gap}                4.096             2     {unknown}\n" +
                          FILE_RULE +
                          "\n"
                          "size:        1.076.131.840       525.455       1.00 GB\n",
                      "VTS_SA            {unknown}\n"},
                     {}});

    // The size wraps to 2^32 - 1 sectors and enters the total as it is; the
    // byte total then needs 17 characters.
    DomainAllocation overlapping = workedTitleSet();
    // The VMG ends at 123, so the next free sector is 124 and the gap is 123 - 124. Its row shows
    // the bytes cut to 32 bits, 2^32 - 2048, while the total multiplies 4,295,492,746 sectors by
    // 2048 in full.
    overlapping.start[1] = 123;
    cases.push_back({"DomainsOverlapByOneSector",
                     {workedVmg(), overlapping},
                     true,
                     {"VIDEO_TS.BUP        24.576            12           112\n" + DOT_LINE +
                          "\n"
                          "{gap}        4.294.965.248 4.294.967.295           124\n" +
                          DOT_LINE +
                          "\n"
                          "VTS_01_0.IFO        40.960            20           123\n",
                      FILE_RULE + "\nsize:        8.797.169.143.808 4.295.492.746 8193.002216 GB\n" + FILE_RULE + "\n"},
                     {}});

    // A menu VOB after a gap, and title VOB 2 empty: file 3 is not listed
    // but still moves the BUP.
    DomainAllocation menuAndHole = workedTitleSet();
    // The start is relative in the address list, 22, but absolute in the file row, 124 + 22 = 146.
    menuAndHole.menuVobStart = {22, 22};
    menuAndHole.menuVobSize = 10;
    menuAndHole.titleVobStart = {32, 32};
    // The BUP follows all three sizes: 156 + 100 + 0 + 50 = 306. Listing stops at the empty VOB,
    // so the third file has no row although its 50 sectors count.
    menuAndHole.titleVobSizes = {100, 0, 50};
    menuAndHole.endAddress = {201, 201};
    cases.push_back({"TitleSetMenuAndEmptyTitleVob",
                     {workedVmg(), menuAndHole},
                     true,
                     {"VTS_01_0.IFO        40.960            20           124\n"
                      "{gap}                4.096             2           144\n"
                      "VTS_01_0.VOB        20.480            10           146\n"
                      "VTS_01_1.VOB       204.800           100           156\n"
                      "VTS_01_0.BUP        40.960            20           306\n" +
                          FILE_RULE + "\n",
                      "VTSM_VOBS_SA             22\n"},
                     {"VTS_01_2.VOB", "VTS_01_3.VOB"}});

    // The domain type keeps its default, neither VMG nor VTS. The separator before the record is
    // still printed, but no file rows and no address block follow.
    DomainAllocation noDomain;
    noDomain.start = {0, 0};
    noDomain.endAddress = {9, 9};
    cases.push_back({"RecordOfNoDomainPrintsNoRows",
                     {workedVmg(), noDomain},
                     true,
                     {"VIDEO_TS.BUP        24.576            12           112\n" + DOT_LINE + "\n" + FILE_RULE + "\n",
                      "VMGM_VOBS_SA             12\n" + std::string(27, '-') + "\n"},
                     {}});
    return cases;
}

// GoogleTest finds this by argument lookup and uses it to show the parameter; otherwise it would
// dump the bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

class ReportEdgeCases : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportEdgeCases, PrintTheirRows)
{
    const ReportCase& c = GetParam();
    const std::string text = report(c.table, c.patched);
    // The snippets hold their line feeds, so neighbouring rows must match in order with nothing
    // between them.
    for (const std::string& lines : c.present)
        EXPECT_NE(text.find(lines), std::string::npos) << lines << "\nin\n" << text;
    for (const std::string& snippet : c.absent)
        EXPECT_EQ(text.find(snippet), std::string::npos) << snippet << "\nin\n" << text;
}

INSTANTIATE_TEST_SUITE_P(AllocationReport, ReportEdgeCases, testing::ValuesIn(reportCases()),
                         [](const testing::TestParamInfo<ReportCase>& row) { return row.param.name; });

// A row is what "%-12s %13s %13s %13s\n" prints, however long its name.
TEST(AllocationReport, ARowReadsAsItsPrintfFormatForAnyName)
{
    // The names are shorter than, as long as and far longer than the 12-character column. The long
    // one must push the row to the right and not be cut.
    for (const std::string& name : {std::string("VTS_01_1.VOB"), std::string("{gap}"), std::string(300, 'n')}) {
        SCOPED_TRACE(name.size());
        LogCapture capture;
        // The arguments are the start and then the sectors, but the row prints bytes, sectors and
        // start: 524,287 * 2048 = 1,073,739,776.
        logFileRow(name.c_str(), 127, 524287);
        // The longest row takes 300 + 3 * 14 + 1 = 343 characters, so 512 leaves room for it and
        // its terminator.
        char expected[512];
        std::snprintf(expected, sizeof expected, "%-12s %13s %13s %13s\n", name.c_str(), "1.073.739.776", "524.287",
                      "127");
        EXPECT_EQ(capture.text(), expected);
    }
}

TEST(DomainFileName, NamesEachKindOfDomain)
{
    DomainAllocation vmg = workedVmg();
    // Compares pointers: the name lies in the record's own buffer, so it lasts no longer than the
    // record and a later call may overwrite it. The file number has no effect for the VMG.
    EXPECT_EQ(domainFileName(vmg, 3), vmg.nameBuffer);
    EXPECT_STREQ(domainFileName(vmg, 3), "VIDEO_TS");
    EXPECT_STREQ(domainFileName(vmg, -1), "VIDEO_TS");

    DomainAllocation vts = absentTitleSet(12, 0);
    EXPECT_STREQ(domainFileName(vts, 0), "VTS_12_0");
    EXPECT_STREQ(domainFileName(vts, 9), "VTS_12_9");
    // A file number of -1 stands for all title VOBs and prints as a star.
    EXPECT_STREQ(domainFileName(vts, -1), "VTS_12_*");
    // Numbers a set never has still read as the formats print them.
    const std::pair<int, const char*> odd[] = {
        {7, "VTS_07_1"}, {0, "VTS_00_1"}, {123, "VTS_123_1"}, {255, "VTS_255_1"}};
    // Two digits are the least width and not a limit: 7 gains a zero, while 123 and 255 print in
    // full.
    for (const auto& [titleSet, expected] : odd) {
        vts.titleSetNumber = static_cast<uint8_t>(titleSet);
        EXPECT_STREQ(domainFileName(vts, 1), expected);
    }
    // The loop left 255 here. A file number of two digits is printed in full as well.
    vts.titleSetNumber = 12;
    EXPECT_STREQ(domainFileName(vts, 10), "VTS_12_10");

    DomainAllocation none;
    // Old text in the buffer must not come back as the name of a record that has no domain.
    std::strcpy(none.nameBuffer, "stale");
    EXPECT_STREQ(domainFileName(none, 1), "");
}

} // namespace
} // namespace ploverdane
