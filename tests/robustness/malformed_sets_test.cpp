// Sets that no authoring tool should write: each is refused with its exact
// code and file name and leaves every file as it was, or, where the set is
// odd but valid, is repaired. The refusals the reallocation pass tests list
// already (ten title VOB files, TT_Ns 65535, a title beyond VTS_Ns, ...) are
// not repeated here.
#include <set>

#include <gtest/gtest.h>

#include "engine/pass_fixtures.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

void asBuilt(SetPlan&) {}
void untouched(BuiltSet&) {}

// The stale set as described, then tampered with.
std::function<void(const fs::path&, HostOptions&)> planned(std::function<void(SetPlan&)> describe,
                                                           std::function<void(BuiltSet&)> tamper)
{
    return [describe, tamper](const fs::path& dir, HostOptions&) {
        SetPlan plan = staleTwoTitleSets(); // a run that got past its checks would write
        describe(plan);
        BuiltSet set = build(plan, dir);
        tamper(set);
    };
}

std::function<void(BuiltSet&)> resized(std::function<fs::path(BuiltSet&)> file, uint64_t bytes)
{
    return [file, bytes](BuiltSet& set) { resizeFile(file(set), bytes); };
}

const FailureRow MALFORMED[] = {
    {"MenuCellEndAddressAllOnes", planned([](SetPlan& s) { s.vmg.menuCells.endAddress = 0xFFFFFFFF; }, untouched),
     ERR_TABLE_OUTSIDE_FILE, "VIDEO_TS.IFO", NameIs::Given, VMG},
    {"TitleCellLastSectorAllOnesClaimsNothing",
     planned([](SetPlan& s) { s.titleSets[0].titleCells.claim = 0; }, untouched), ERR_SIZE_MISMATCH, "", NameIs::Given,
     vob(1, VOB_FILE_ALL)},
    {"MenuCellLastSectorAllOnesClaimsNothing",
     planned([](SetPlan& s) { s.titleSets[0].menuCells.claim = 0; }, untouched), ERR_SIZE_MISMATCH, "VTS_01_0.VOB",
     NameIs::Given, vts(1)},
    {"VtsNs256KeepsOnlyItsLowByte", planned([](SetPlan& s) { s.vmg.fields.vtsNs = 256; }, untouched),
     ERR_UNLISTED_TITLE_SET, "", NameIs::Given, vts(1)},
    {"VmgIfoSaysVts", planned([](SetPlan& s) { s.vmg.identifier = "DVDVIDEO-VTS"; }, untouched), ERR_BAD_IDENTIFIER,
     "VIDEO_TS.IFO", NameIs::Given, VMG},
    {"VtsBupSaysVmg", planned([](SetPlan& s) { s.titleSets[1].bupIdentifier = "DVDVIDEO-VMG"; }, untouched),
     ERR_BAD_IDENTIFIER, "VTS_02_0.BUP", NameIs::Given, vts(2)},
    {"VmgIdentifierCutShort", planned([](SetPlan& s) { s.vmg.identifier = "DVDVIDEO-VM"; }, untouched),
     ERR_BAD_IDENTIFIER, "VIDEO_TS.IFO", NameIs::Given, VMG},
    {"VtsIdentifierInLowerCase", planned([](SetPlan& s) { s.titleSets[0].identifier = "dvdvideo-vts"; }, untouched),
     ERR_BAD_IDENTIFIER, "VTS_01_0.IFO", NameIs::Given, vts(1)},
    {"BupCutInsideItsIdentifier", planned(asBuilt, resized([](BuiltSet& s) { return s.titleSet(1).bup; }, 8)),
     ERR_FILE_SYSTEM, "VTS_01_0.BUP", NameIs::Full, vts(1)},
    {"TitleVobEmpty", planned(asBuilt, resized([](BuiltSet& s) { return s.titleSet(1).titleVobs[0]; }, 0)),
     ERR_BAD_FILE_SIZE, "VTS_01_1.VOB", NameIs::Given, vob(1, 1)},
    {"MenuVobOf2049Bytes", planned(asBuilt, resized([](BuiltSet& s) { return *s.titleSet(1).menuVob; }, 2049)),
     ERR_BAD_FILE_SIZE, "VTS_01_0.VOB", NameIs::Given, vts(1)},
    {"TitleVobOfOneGiB", planned(asBuilt, resized([](BuiltSet& s) { return s.titleSet(2).titleVobs[0]; }, 1073741824)),
     ERR_BAD_FILE_SIZE, "VTS_02_1.VOB", NameIs::Given, vob(2, 1)},
    // One sector once the size is cut to 32 bits.
    {"TitleVobOfFourGiBAndOneSector",
     planned(asBuilt, resized([](BuiltSet& s) { return s.titleSet(2).titleVobs[0]; }, 0x100000800)), ERR_BAD_FILE_SIZE,
     "VTS_02_1.VOB", NameIs::Given, vob(2, 1)},
    {"IfoNameWithoutTerminator", planned(asBuilt, untouched), ERR_FILE_NOT_FOUND, "VIDEO_TS.IFO",
     NameIs::FullUnterminated, VMG, true, [](TestHost& h) { h.vmg().ifo->terminateName = false; }},
    {"TitleVobNameWithoutTerminator", planned(asBuilt, untouched), ERR_FILE_NOT_FOUND, "VTS_01_2.VOB",
     NameIs::FullUnterminated, vob(1, 2), true, [](TestHost& h) { h.vts(1)->titleVobs[1]->terminateName = false; }},
};

// Odd but valid: repaired like any set.
struct OddCase {
    const char* name;
    std::function<void(SetPlan&)> describe;
    std::function<void(BuiltSet&)> tamper;
    uint32_t secondTitleSetEnd; // VTS_EA of title set 2, by hand
};

// The stale two title sets repaired (twoTitleSetsLayout), title set 2's end
// as the row says.
ExpectedLayout repairedTwoTitleSets(uint32_t secondTitleSetEnd)
{
    ExpectedLayout layout = twoTitleSetsLayout();
    layout.titleSets[1].endAddress = secondTitleSetEnd;
    return layout;
}

const OddCase ODD_BUT_VALID[] = {
    {"VtsNs255WithTwoTitleSets", [](SetPlan& s) { s.vmg.fields.vtsNs = 255; }, untouched, 10}, // 3 + 5 + 3
    {"TitleVobOfTheLargestSize", [](SetPlan& s) { s.titleSets[1].titleVobs = {VobSize::bytes(0x3FFFF800)}; }, untouched,
     524292}, // 3 + 524,287 + 3
};

class MalformedSet : public FailureTable {};
class OddButValidSet : public ::testing::TestWithParam<std::tuple<OddCase, StorageMode>> {};

} // namespace

TEST_P(MalformedSet, IsRefusedWithItsCodeAndNameAndNothingWritten) { runRow(); }

INSTANTIATE_TEST_SUITE_P(Table, MalformedSet, ::testing::Combine(::testing::ValuesIn(MALFORMED), eachStorageMode()),
                         rowAndMode<FailureRow>);

TEST_P(OddButValidSet, IsRepairedLikeAnySet)
{
    const OddCase& c = std::get<0>(GetParam());
    TempDir dir;
    SetPlan plan = staleTwoTitleSets(); // a run that got past its checks would write
    c.describe(plan);
    BuiltSet set = build(plan, dir.path());
    c.tamper(set);
    TestHost host(dir.path(), optionsFor(std::get<1>(GetParam())));
    const RunOutcome outcome = runOn(host);
    EXPECT_EQ(outcome.result, 0) << outcome.log;
    EXPECT_TRUE(logEndsWithResult(outcome.log, 0));
    host.commitReplacements();
    EXPECT_TRUE(matchesLayout(set, repairedTwoTitleSets(c.secondTitleSetEnd)));
}

INSTANTIATE_TEST_SUITE_P(Table, OddButValidSet,
                         ::testing::Combine(::testing::ValuesIn(ODD_BUT_VALID), eachStorageMode()),
                         rowAndMode<OddCase>);

namespace {

struct NeededField {
    std::string name;
    uint64_t offset;
};

uint64_t sectorOffset(uint32_t sector) { return uint64_t{sector} * dvd::SECTOR_BYTES; }

// The fields the pass reads from VIDEO_TS.IFO, where this set has them.
std::vector<NeededField> vmgFieldsRead(const Bytes& ifo)
{
    const StoredFields stored = readStoredFields(ifo);
    const uint64_t titles = sectorOffset(stored.ttSrptSector);
    const uint64_t lastTitle =
        titles + dvd::ttsrpt::FIRST_ENTRY + dvd::ttsrpt::ENTRY_BYTES * (stored.titles.size() - 1);
    const uint64_t menuCells = sectorOffset(stored.menuCellTableSector);
    using namespace dvd::vmgi;
    return {
        {"VMG_ID", VMG_ID},
        {"VMG_EA", VMG_EA},
        {"VMGI_EA", VMGI_EA},
        {"VTS_Ns", VTS_NS},
        {"PVR_ID", PVR_ID},
        {"VMGM_VOBS_SA", VMGM_VOBS_SA},
        {"TT_SRPT_SA", TT_SRPT_SA},
        {"VMGM_C_ADT_SA", VMGM_C_ADT_SA},
        {"TT_Ns", titles + dvd::ttsrpt::TT_NS},
        {"first VTSN", titles + dvd::ttsrpt::FIRST_ENTRY + dvd::ttsrpt::VTSN},
        {"first VTS_TTN", titles + dvd::ttsrpt::FIRST_ENTRY + dvd::ttsrpt::VTS_TTN},
        {"first VTS_SA", titles + dvd::ttsrpt::FIRST_ENTRY + dvd::ttsrpt::VTS_SA},
        {"last VTSN", lastTitle + dvd::ttsrpt::VTSN},
        {"last VTS_SA", lastTitle + dvd::ttsrpt::VTS_SA},
        {"menu C_ADT end address", menuCells + dvd::cadt::END_ADDRESS},
        {"menu cell last sector", menuCells + dvd::cadt::FIRST_CELL + dvd::cadt::LAST_SECTOR},
    };
}

// The fields the pass reads from a title set's IFO, with a menu.
std::vector<NeededField> vtsFieldsRead(const Bytes& ifo)
{
    const StoredFields stored = readStoredFields(ifo);
    const uint64_t menuCells = sectorOffset(stored.menuCellTableSector);
    const uint64_t titleCells = sectorOffset(stored.titleCellTableSector);
    const uint64_t lastCell = titleCells + peek32(ifo, titleCells + dvd::cadt::END_ADDRESS) + 1 - dvd::cadt::CELL_BYTES;
    using namespace dvd::vtsi;
    return {
        {"VTS_ID", VTS_ID},
        {"VTS_EA", VTS_EA},
        {"VTSI_EA", VTSI_EA},
        {"VTSM_VOBS_SA", VTSM_VOBS_SA},
        {"VTSTT_VOBS_SA", VTSTT_VOBS_SA},
        {"VTSM_C_ADT_SA", VTSM_C_ADT_SA},
        {"VTS_C_ADT_SA", VTS_C_ADT_SA},
        {"menu C_ADT end address", menuCells + dvd::cadt::END_ADDRESS},
        {"menu cell last sector", menuCells + dvd::cadt::FIRST_CELL + dvd::cadt::LAST_SECTOR},
        {"title C_ADT end address", titleCells + dvd::cadt::END_ADDRESS},
        {"first title cell last sector", titleCells + dvd::cadt::FIRST_CELL + dvd::cadt::LAST_SECTOR},
        {"last title cell last sector", lastCell + dvd::cadt::LAST_SECTOR},
    };
}

struct CutFile {
    std::function<fs::path(const BuiltSet&)> file;
    std::function<std::vector<NeededField>(const Bytes&)> fields;
    uint64_t firstReadEnd; // the first read of the file needs bytes up to here
    uint16_t location;     // the status record's location bits at the failure
    int32_t domain;
};

} // namespace

TEST(TruncatedIfo, CutBeforeEachFieldItNeedsFailsWithoutWriting)
{
    // A cut inside the first bytes read fails that read; a cut leaving part
    // of a sector fails the size check; a cut at a sector boundary leaves a
    // table the MAT points at outside the file.
    const CutFile files[] = {
        // The provider ID (bytes 64 to 95) is read before anything else.
        {[](const BuiltSet& s) { return s.vmg.ifo; }, vmgFieldsRead, dvd::vmgi::PVR_ID + dvd::vmgi::PVR_ID_BYTES,
         DOMAIN_VALID, DOMAIN_VMG},
        {[](const BuiltSet& s) { return s.titleSet(1).ifo; }, vtsFieldsRead, dvd::IDENTIFIER_BYTES,
         DOMAIN_VALID | VTS_VALID, DOMAIN_VTS},
    };
    int cutsTried = 0;
    for (const CutFile& cutFile : files) {
        std::map<uint64_t, std::string> cuts; // offset -> the fields cut off there
        {
            TempDir dir;
            const BuiltSet set = build(staleTwoTitleSets(), dir.path());
            const Bytes ifo = readFileBytes(cutFile.file(set));
            for (const NeededField& field : cutFile.fields(ifo)) {
                ASSERT_LT(field.offset, ifo.size()) << field.name;
                cuts[field.offset] += field.name + " ";
                cuts[field.offset / dvd::SECTOR_BYTES * dvd::SECTOR_BYTES] += "(sector of " + field.name + ") ";
            }
        }
        for (const auto& [cut, fieldNames] : cuts) {
            TempDir dir;
            TempDir temps;
            const BuiltSet set = build(staleTwoTitleSets(), dir.path());
            const fs::path file = cutFile.file(set);
            SCOPED_TRACE(file.filename().string() + " cut to " + std::to_string(cut) + " bytes, before " + fieldNames);
            resizeFile(file, cut);
            const auto before = snapshotFolder(dir.path());
            HostOptions options;
            options.tempDir = temps.path();
            TestHost host(dir.path(), options);
            const RunOutcome outcome = runOn(host);
            ++cutsTried;

            const bool readFails = cut < cutFile.firstReadEnd;
            const bool sizeCheckFails = !readFails && cut % dvd::SECTOR_BYTES != 0;
            const int32_t code = readFails ? ERR_FILE_SYSTEM
                : sizeCheckFails           ? ERR_BAD_FILE_SIZE
                                           : ERR_TABLE_OUTSIDE_FILE;
            EXPECT_EQ(outcome.result, code) << outcome.log;
            EXPECT_EQ(recordedName(outcome.info), readFails ? file.string() : file.filename().string());
            EXPECT_EQ(outcome.info.flags & (DOMAIN_VALID | VTS_VALID | VOB_FILE_VALID), cutFile.location);
            EXPECT_EQ(outcome.info.domain, cutFile.domain);
            EXPECT_TRUE(logEndsWithResult(outcome.log, code));
            EXPECT_EQ(host.count("MakeTempFileNameSize") + host.count("AllocBuffer"), 0);
            EXPECT_TRUE(leftNothingBehind(host, before, dir.path()));
        }
    }
    RecordProperty("cuts", cutsTried);
    EXPECT_GT(cutsTried, 0);
}

TEST(UnterminatedTempName, TheWholeAnnouncedBufferIsTheNameAndNothingBeyond)
{
    // The host announces the size of its name and fills every byte of the
    // buffer with it, leaving out the terminator.
    struct CarelessHost : TestHost {
        using TestHost::TestHost;
        int32_t MakeTempFileName(char* buffer, int32_t bufferSize, int32_t fileSize) override
        {
            const int32_t answer = TestHost::MakeTempFileName(buffer, bufferSize, fileSize);
            if (buffer != nullptr && bufferSize > 0) buffer[bufferSize - 1] = 'x';
            return answer;
        }
    };
    TempDir dir;
    TempDir temps;
    build(staleTwoTitleSets(), dir.path());
    HostOptions options;
    options.tempDir = temps.path();
    CarelessHost host(dir.path(), options);
    const RunOutcome outcome = runOn(host);
    ASSERT_EQ(outcome.result, 0) << outcome.log;
    ASSERT_FALSE(host.replacements().empty());
    for (const Replacement& replacement : host.replacements()) {
        EXPECT_EQ(replacement.viaFile.back(), 'x');
        EXPECT_EQ(fs::path(replacement.viaFile).parent_path(), temps.path());
        EXPECT_EQ(replacement.content.size(), fs::file_size(dir.path() / replacement.file));
    }
}
