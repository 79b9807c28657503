// How the command-line host reads the library's report: what it takes from
// a whole report, that a cut or altered one is refused rather than guessed
// at, that its patch lines must agree with the copies handed over, and how
// an IFO's and its BUP's changes make screen lines.
#include <functional>

#include <gtest/gtest.h>

#include "base/command_refusal.h"
#include "run/change_words.h"
#include "run/copy_agreement.h"
#include "run/run_report.h"
#include "support/temp_dir.h"

using namespace ploverdane_cli;
using ploverdane_test::readFileText;

namespace {

// The library's report of the worked example: a VMG of 12 + 100 + 12
// sectors, title set 1 of 20 + 524,287 + 1,000 + 20, six patch lines.
std::string workedExampleLog()
{
    return readFileText(std::string(PLOVERDANE_TEST_DATA_DIR) + "/expected/pass_worked_example.log");
}

// Changes only the first match. A text that is not there fails the test at once, so a case whose
// wording no longer fits the log cannot pass for an altered report; the text then comes back as it
// was.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Keeps what stands before the first match. Without a match find gives npos and substr returns the
// whole text, so a marker that has left the log shows up as a whole report where a cut one was
// expected.
std::string cutBefore(const std::string& text, const std::string& line) { return text.substr(0, text.find(line)); }

// Passes only when the call throws a CommandRefusal with REPORT_INCOMPLETE. ADD_FAILURE records
// the failure without throwing, and an exception of another type leaves this function and fails
// the test.
void expectRefused(const std::function<void()>& read)
{
    try {
        read();
        ADD_FAILURE() << "accepted";
    } catch (const CommandRefusal& refusal) {
        EXPECT_EQ(refusal.code(), CommandErrorCode::REPORT_INCOMPLETE) << refusal.what();
    }
}

// Puts name and size in one string, such as "VIDEO_TS.IFO 12", so that a single comparison covers
// the files, their order and their sectors.
std::vector<std::string> fileNames(const DomainReport& domain)
{
    std::vector<std::string> names;
    for (const MeasuredFile& file : domain.files) names.push_back(file.name + " " + std::to_string(file.sectors));
    return names;
}

} // namespace

TEST(ReportReading, AWholeReportGivesEveryDomainItsFilesAndEveryPatchLine)
{
    const RunReport report = parseRunReport(workedExampleLog());
    // An ASSERT, because the references below index both domains.
    ASSERT_EQ(report.domains.size(), 2u);
    const DomainReport& vmg = report.domains[0];
    const DomainReport& vts = report.domains[1];
    EXPECT_EQ(fileNames(vmg), (std::vector<std::string>{"VIDEO_TS.IFO 12", "VIDEO_TS.VOB 100", "VIDEO_TS.BUP 12"}));
    EXPECT_EQ(
        fileNames(vts),
        (std::vector<std::string>{"VTS_01_0.IFO 20", "VTS_01_1.VOB 524287", "VTS_01_2.VOB 1000", "VTS_01_0.BUP 20"}));
    // The recorded start comes from the stored fields, the computed one from the file sizes: the
    // VMG takes 12 + 100 + 12 = 124 sectors, so title set 1 belongs at 124 and not at 130.
    EXPECT_EQ(vts.recorded.start, 130u);
    EXPECT_EQ(vts.computed.start, 124u);
    // End addresses count from the title set's own first sector, which is 0. A recorded end of
    // 525,330 therefore means 525,331 sectors, while the files really take 20 + 524,287 + 1,000 +
    // 20 = 525,327.
    EXPECT_EQ(vts.recorded.endAddress, 525330u);
    EXPECT_EQ(vts.computed.titleVobStart, 20u);
    EXPECT_EQ(vts.recorded.menuVobStart, 0u);
    EXPECT_EQ(vts.sectors(), 525327u);
    EXPECT_EQ(vts.recordedSectors(), 525331u);

    ASSERT_EQ(report.patches.size(), 6u);
    const PatchLine& last = report.patches.back();
    EXPECT_EQ(last.file, "VIDEO_TS.BUP");
    // The label itself holds a comma, spaces and braces, so it must be read up to the ", old:"
    // part and not just to the first comma.
    EXPECT_EQ(last.label, "TT_SRPT::TT_SRP#1::VTS_SA {VTSN=1, VTS_TTN=1}");
    EXPECT_EQ(last.oldValue, 130u);
    EXPECT_EQ(last.newValue, 124u);
    EXPECT_EQ(report.patches[2].oldValue, 525330u);
    EXPECT_NE(report.tables.find("file allocation scheme (patched):"), std::string::npos);
    EXPECT_NE(report.tables.find("start-/end addresses in *.IFO (original):"), std::string::npos);

    // With false as second argument the table text stays empty, but the domains and patch lines
    // are read just the same.
    const RunReport withoutTables = parseRunReport(workedExampleLog(), false);
    EXPECT_EQ(withoutTables.tables, "");
    EXPECT_EQ(withoutTables.patches.size(), report.patches.size());
    EXPECT_EQ(fileNames(withoutTables.domains[1]), fileNames(vts));
}

// The Windows C runtime writes the report in text mode: what is read from
// it, and the tables shown from it, are those of the same report with "\n".
TEST(ReportReading, AReportWithCrLfLineEndsReadsAsItsTwinWithLf)
{
    const std::string log = workedExampleLog();
    std::string crlf;
    // Each "\n" becomes "\r\n" and every other character stays, so the two logs differ in nothing
    // but their line ends.
    for (const char c : log) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const RunReport lf = parseRunReport(log);
    const RunReport windows = parseRunReport(crlf);
    ASSERT_EQ(windows.domains.size(), lf.domains.size());
    for (size_t i = 0; i < lf.domains.size(); ++i) EXPECT_EQ(fileNames(windows.domains[i]), fileNames(lf.domains[i]));
    ASSERT_EQ(windows.patches.size(), lf.patches.size());
    for (size_t i = 0; i < lf.patches.size(); ++i) EXPECT_EQ(windows.patches[i].label, lf.patches[i].label);
    EXPECT_EQ(windows.tables, lf.tables);
    // Together with the equality above, this shows that no carriage return is left in the tables
    // of the CRLF report either.
    EXPECT_EQ(lf.tables.find('\r'), std::string::npos);
    // Each table ends at its empty line, and the next starts at its star line.
    EXPECT_NE(lf.tables.find("\n\n****"), std::string::npos);
}

TEST(ReportReading, ACutOrAlteredReportIsRefused)
{
    const std::string log = workedExampleLog();
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"no END line", cutBefore(log, "END Ploverdane")},
        {"cut before the patched tables", cutBefore(log, "file allocation scheme (patched):")},
        {"cut among the changes", cutBefore(log, "patch: VTS_01_0.IFO at RBP 12")},
        {"a failed run", replaced(log, "  succeeded.", "  error code: -24")},
        {"a patch line without its values", replaced(log, ", old: 22 => new: 20", "")},
        {"a number that is none", replaced(log, "old: 22 => new: 20", "old: 22 => new: 2x")},
        {"an address line of no known field",
         replaced(log, "VTSTT_VOBS_SA            22", "VTSTT_VOBS_XX            22")},
        {"a number beyond 32 bits", replaced(log, "VTS_EA              525.330", "VTS_EA        9.999.999.999")},
        {"a title set missing from the patched table",
         replaced(log, "VTS#01.....................\nVTS_SA                  124", "VTS_SA                  124")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.first);
        const std::string& text = entry.second;
        expectRefused([&text] { parseRunReport(text); });
    }
}

// The quick look at a report's end that every run makes: its last line
// that is not empty, whatever line ends the report has.
TEST(ReportReading, AReportEndsWithItsEndLineOnlyWhenItsLastLineIsIt)
{
    const std::string log = workedExampleLog();
    // Empty lines at the end are skipped with either line end, and the last line left must then
    // match exactly. Only one "\r" belongs to a line end, so "\r\r\n" leaves a stray one in the
    // line and the answer is false, as it is for a leading "x" or a trailing space.
    const std::pair<std::string, bool> cases[] = {
        {log, true},
        {"END Ploverdane", true},
        {"x\nEND Ploverdane\r\n\r\n\n", true},
        {"END Ploverdane\n\nresult:\n", false},
        {cutBefore(log, "END Ploverdane"), false},
        {"", false},
        {"\n\r\n", false},
        {"END Ploverdane\r\r\n", false},
        {"xEND Ploverdane\n", false},
        {"END Ploverdane \n", false},
    };
    for (const auto& [text, ends] : cases) {
        // Shows only the last 40 characters of a long text, as the end is what decides and a whole
        // log would bury the message.
        SCOPED_TRACE(text.size() > 40 ? text.substr(text.size() - 40) : text);
        EXPECT_EQ(reportEndsWithEndLine(text), ends);
    }
}

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the value with its highest byte first: 96 at offset 12 gives the bytes 0, 0, 0, 96 at 12
// to 15. There is no range check, so offset + 4 must not exceed the size.
void putWord(Bytes& bytes, uint32_t offset, uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The label comes last here so that it can have a default, whereas PatchLine takes it third,
// before the two values.
PatchLine patch(const char* file, uint32_t offset, uint32_t oldValue, uint32_t newValue,
                const char* label = "VTSI_MAT::VTS_EA")
{
    return {file, offset, label, oldValue, newValue};
}

} // namespace

TEST(ReportReading, PatchLinesMustAgreeWithTheCopiesHandedOver)
{
    Bytes ifo(2048), bup(2048);
    putWord(ifo, 12, 96);
    putWord(bup, 12, 96);
    const std::vector<PatchLine> both{patch("VTS_01_0.IFO", 12, 90, 96), patch("VTS_01_0.BUP", 12, 90, 96)};
    // The agreeing pair must go through without an exception. It is the baseline for the cases
    // below, each of which departs from it.
    checkPatchesAgreeWithCopies(both, {copyInMemory("VTS_01_0.IFO", ifo), copyInMemory("VTS_01_0.BUP", bup)});

    Bytes stale = bup;
    putWord(stale, 12, 90);
    // Eight bytes end before the field at 12 to 15, so the check has to refuse the copy by its
    // length instead of reading past its end.
    const Bytes shortCopy(8);
    struct Case {
        const char* name;
        std::vector<PatchLine> patches;
        std::vector<HandedOverCopy> copies;
    } cases[] = {
        {"a copy without the new value",
         both,
         {copyInMemory("VTS_01_0.IFO", ifo), copyInMemory("VTS_01_0.BUP", stale)}},
        {"a changed file without a copy", both, {copyInMemory("VTS_01_0.IFO", ifo)}},
        {"a copy without a change", {both[0]}, {copyInMemory("VTS_01_0.IFO", ifo), copyInMemory("VTS_01_0.BUP", bup)}},
        {"a copy too short for the field", {both[0]}, {copyInMemory("VTS_01_0.IFO", shortCopy)}},
        {"copies but no change", {}, {copyInMemory("VTS_01_0.IFO", ifo)}},
    };
    // Agreement is needed in both directions: each patch line needs a copy that holds its new
    // value, and each copy needs a patch line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused([&] { checkPatchesAgreeWithCopies(c.patches, c.copies); });
    }
}

// Only an IFO's and its BUP's change of the same field from the same old to
// the same new value make one line; a BUP's change of its own stays apart.
TEST(ReportReading, AnIfoAndItsBupShareALineOnlyWhenTheyChangeAlike)
{
    struct Case {
        const char* name;
        std::vector<PatchLine> patches;
        std::vector<std::string> lines; // file, and the BUP that shares the line
    } cases[] = {
        {"alike",
         {patch("VTS_01_0.IFO", 12, 90, 96), patch("VTS_01_0.BUP", 12, 90, 96)},
         {"VTS_01_0.IFO+VTS_01_0.BUP"}},
        {"lower case names",
         {patch("vts_01_0.ifo", 12, 90, 96), patch("vts_01_0.bup", 12, 90, 96)},
         {"vts_01_0.ifo+vts_01_0.bup"}},
        {"the BUP only", {patch("VTS_01_0.BUP", 12, 91, 96)}, {"VTS_01_0.BUP"}},
        {"the IFO only", {patch("VTS_01_0.IFO", 12, 90, 96)}, {"VTS_01_0.IFO"}},
        {"different old values",
         {patch("VTS_01_0.IFO", 12, 90, 96), patch("VTS_01_0.BUP", 12, 91, 96)},
         {"VTS_01_0.IFO", "VTS_01_0.BUP"}},
        {"another domain's BUP",
         {patch("VTS_01_0.IFO", 12, 90, 96), patch("VTS_02_0.BUP", 12, 90, 96)},
         {"VTS_01_0.IFO", "VTS_02_0.BUP"}},
        {"another field",
         {patch("VTS_01_0.IFO", 12, 90, 96), patch("VTS_01_0.BUP", 28, 90, 96, "VTSI_MAT::VTSI_EA")},
         {"VTS_01_0.IFO", "VTS_01_0.BUP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FieldChange> changes;
        for (const PatchLine& line : c.patches) changes.push_back(describeChange(line));
        std::vector<std::string> lines;
        // A shared line is named after the IFO, with the BUP in alikeFile, giving
        // "VTS_01_0.IFO+VTS_01_0.BUP". Changes that do not pair up give a line each, in the order
        // they came in.
        for (const ChangeLine& line : changeLines(changes))
            lines.push_back(line.change.patch.file + (line.alikeFile ? "+" + *line.alikeFile : ""));
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(ReportReading, EachLabelGetsItsWordsAndItsTitleSet)
{
    // For a VTSI_MAT label the title set comes from the file name, for a TT_SRP label from its
    // VTSN, where 0 means none. File names appear in capitals in the words even when the input has
    // lower case, and a BUP's VTSI_EA speaks of the IFO. An unknown label is shown as it is.
    struct Case {
        const char* file;
        const char* label;
        const char* words; // before and after the values, joined by "|"
        std::optional<unsigned> titleSet;
        std::optional<unsigned> title;
    } cases[] = {
        {"VIDEO_TS.IFO", "VMGI_MAT::VMG_EA", "the Video Manager ends at sector|", std::nullopt, std::nullopt},
        {"VIDEO_TS.BUP", "VMGI_MAT::VMGI_EA", "VIDEO_TS.IFO ends at sector|", std::nullopt, std::nullopt},
        {"VIDEO_TS.IFO", "VMGI_MAT::VMGM_VOBS_SA", "the menu VIDEO_TS.VOB starts at sector|", std::nullopt,
         std::nullopt},
        {"VTS_02_0.IFO", "VTSI_MAT::VTS_EA", "title set 2 ends at sector|of the title set", 2u, std::nullopt},
        {"VTS_02_0.BUP", "VTSI_MAT::VTSI_EA", "VTS_02_0.IFO ends at sector|of title set 2", 2u, std::nullopt},
        {"vts_12_0.ifo", "VTSI_MAT::VTSM_VOBS_SA", "the menu VTS_12_0.VOB starts at sector|of title set 12", 12u,
         std::nullopt},
        {"VTS_02_0.IFO", "VTSI_MAT::VTSTT_VOBS_SA", "the title VOB files start at sector|of title set 2", 2u,
         std::nullopt},
        {"VIDEO_TS.IFO", "TT_SRPT::TT_SRP#4::VTS_SA {VTSN=3, VTS_TTN=1}", "title 4 (title set 3) starts at sector|", 3u,
         4u},
        {"VIDEO_TS.IFO", "TT_SRPT::TT_SRP#2::VTS_SA {VTSN=0, VTS_TTN=1}", "title 2 (no title set) starts at sector|",
         std::nullopt, 2u},
        {"VTS_01_0.IFO", "?", "?|", 1u, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Offset and values are the same for all cases, so the differences in the result come from
        // the file name and the label alone.
        const FieldChange change = describeChange({c.file, 12, c.label, 1, 2});
        EXPECT_EQ(change.wordsBefore + "|" + change.wordsAfter, c.words);
        EXPECT_EQ(change.titleSet, c.titleSet);
        EXPECT_EQ(change.title, c.title);
    }
    // The field is the label without its part in braces. The offset is that of title 3 when the
    // table begins at byte 2048: 2048 + 8 + 12 * 2 + 8 = 2088.
    EXPECT_EQ(describeChange({"VIDEO_TS.IFO", 2088, "TT_SRPT::TT_SRP#3::VTS_SA {VTSN=2, VTS_TTN=1}", 1, 2}).field,
              "TT_SRPT::TT_SRP#3::VTS_SA");
}
