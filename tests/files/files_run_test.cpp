// Whole runs through the SDK, where the structure files decide the outcome:
// loading that stops at an absent file, sizes and offsets beyond 32 bits,
// copies that cannot be made or written, and what the host is handed.
#include <filesystem>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "ploverdane.h"
#include "support/expected_layout.h"
#include "support/failure_table.h"
#include "support/set_builder.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

// Strict size checks: no leading part of "DVD-VR01".
const char PROVIDER[] = "PLOVERDANE TEST";

bool anyCallStartsWith(const TestHost& host, const std::string& prefix)
{
    for (const std::string& call : host.calls())
        if (call.rfind(prefix, 0) == 0) return true;
    return false;
}

SetPlan baseSet()
{
    SetPlan plan;
    plan.providerId = PROVIDER;
    plan.titleSets = {titleSet({4}), titleSet({4})};
    return plan;
}

// The set as built, with one title's start stale, so a run writes
// VIDEO_TS.IFO first, then VIDEO_TS.BUP.
SetPlan staleTitleStart()
{
    SetPlan plan = baseSet();
    plan.titles = std::vector<Title>{{1, 1, 999}, {2, 1, std::nullopt}};
    return plan;
}

// The base set as described.
std::function<void(const fs::path&, HostOptions&)> planned(std::function<void(SetPlan&)> describe)
{
    return [describe](const fs::path& dir, HostOptions&) {
        SetPlan plan = baseSet();
        describe(plan);
        build(plan, dir);
    };
}

void withStaleTitleStart(SetPlan& s) { s = staleTitleStart(); }

// A BUP shorter than its IFO, which holds the field to be patched, is
// refused before anything is written, in either mode.
const FailureRow IN_EACH_MODE[] = {
    {"BupShorterThanItsIfo", planned([](SetPlan& s) {
         s = staleTitleStart();
         s.vmg.bupSectors = 1;
     }),
     ERR_BUP_SIZE_MISMATCH, "VIDEO_TS.BUP", NameIs::Given, VMG},
};

const FailureRow WITH_TEMPORARY_FILES[] = {
    {"TempNameOfSizeZero",
     planned(withStaleTitleStart),
     ERR_BAD_HOST_ANSWER,
     "",
     NameIs::Given,
     NO_LOCATION,
     false,
     [](TestHost& h) { h.answer("MakeTempFileNameSize", 1, 0); },
     {"VIDEO_TS.IFO=0"}},
#if !defined(_WIN32) // Windows has no device that is always full
    // An IFO larger than any stream buffer meets the full device while it is
    // copied; the failure names the copy.
    {"CopyOnAFullDevice",
     planned([](SetPlan& s) {
         s = staleTitleStart();
         s.vmg.ifoSectors = 6;
     }),
     ERR_DISK_FULL,
     ".tmp/full.tmp",
     NameIs::Full,
     NO_LOCATION,
     false,
     [](TestHost& h) {
         // A link, so that deleting the failed copy cannot delete the device.
         const fs::path link = h.tempDir() / "full.tmp";
         fs::create_symlink("/dev/full", link);
         h.tempNameOverride = link.string();
     },
     {"VIDEO_TS.IFO=0"}},
#endif
    // A size a 32-bit measure would turn negative (4 GiB and one sector,
    // wrapped to one sector: malformed_sets_test.cpp).
    {"TitleVobOf2GiBAndOneSector", planned([](SetPlan& s) {
         s.titleSets[1].titleVobs = {VobSize::bytes((uint64_t{2} << 30) + 2048)};
         s.titleSets[1].titleCells.claim = 1;
     }),
     ERR_BAD_FILE_SIZE, "VTS_02_1.VOB", NameIs::Given, vob(2, 1)},
    // Table pointers whose byte offset passes 4 GiB and, wrapped to 32 bits,
    // would land on the real table one sector in.
    {"TitleSearchTableBeyond4GiB", planned([](SetPlan& s) {
         s = staleTitleStart();
         s.vmg.fields.ttSrptSa = 0x200001;
     }),
     ERR_TABLE_OUTSIDE_FILE, "VIDEO_TS.IFO", NameIs::Given, VMG},
    {"TitleCellTableBeyond4GiB", planned([](SetPlan& s) { s.titleSets[0].fields.vtsCAdtSa = 0x200001; }),
     ERR_TABLE_OUTSIDE_FILE, "VTS_01_0.IFO", NameIs::Given, vts(1)},
};

const FailureRow WITH_MEMORY_BUFFERS[] = {
    {"BufferNotStored",
     planned(withStaleTitleStart),
     ERR_BAD_HOST_ANSWER,
     "",
     NameIs::Given,
     NO_LOCATION,
     false,
     [](TestHost& h) { h.allocWithoutBuffer(1); },
     {"VIDEO_TS.IFO=0"}},
    {"SecondBufferNotStored",
     planned(withStaleTitleStart),
     ERR_BAD_HOST_ANSWER,
     "",
     NameIs::Given,
     NO_LOCATION,
     false,
     [](TestHost& h) { h.allocWithoutBuffer(2); },
     {"VIDEO_TS.IFO=0", "VIDEO_TS.BUP=0"}},
};

class FilesRunFailure : public FailureTable {};

} // namespace

TEST_P(FilesRunFailure, FailsWithItsCodeAndNameAndLeavesNothingBehind)
{
    runRow();
#if !defined(_WIN32)
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
#endif
}

INSTANTIATE_TEST_SUITE_P(FilesRun, FilesRunFailure,
                         ::testing::Combine(::testing::ValuesIn(IN_EACH_MODE), eachStorageMode()),
                         rowAndMode<FailureRow>);
INSTANTIATE_TEST_SUITE_P(FilesRunWithTemporaryFiles, FilesRunFailure,
                         ::testing::Combine(::testing::ValuesIn(WITH_TEMPORARY_FILES),
                                            ::testing::Values(StorageMode::TemporaryFiles)),
                         rowAndMode<FailureRow>);
INSTANTIATE_TEST_SUITE_P(FilesRunWithMemoryBuffers, FilesRunFailure,
                         ::testing::Combine(::testing::ValuesIn(WITH_MEMORY_BUFFERS),
                                            ::testing::Values(StorageMode::MemoryBuffers)),
                         rowAndMode<FailureRow>);

// IFO files of two sizes, and a VIDEO_TS.BUP whose VMGI_EA is already right:
// each copy is exactly as long as its own file, asked for with that size,
// and differs from it only in the fields patched into that file.
namespace {
class FilesRunCopies : public InEachStorageMode {};
} // namespace

TEST_P(FilesRunCopies, EachCopyHandedOverIsItsFileWithThePatchesAndNothingElse)
{
    TempDir dir;
    SetPlan plan = staleTitleStart();
    plan.vmg.ifoSectors = 4;
    plan.vmg.fields.vmgiEa = 7;
    plan.titleSets[0].fields.vtsEa = 1;
    const BuiltSet set = build(plan, dir.path());
    // By hand: VMGI_EA 3 of a 4-sector IFO, title set 1 at 4 + 4 = 8 and
    // its last sector 3 + 4 + 3 - 1 = 9.
    constexpr uint32_t VMGI_EA = 3, VTS_SA = 8, VTS_EA = 9;
    poke32(set.vmg.bup, 28, VMGI_EA);
    TestHost host(dir.path(), options());
    const auto before = snapshotFolder(dir.path());

    ASSERT_EQ(runOn(host).result, 0);
    EXPECT_EQ(snapshotFolder(dir.path()), before);

    struct Expected {
        const char* label;
        fs::path file;
        std::vector<std::pair<uint64_t, uint32_t>> patches;
    };
    const uint64_t titleOneStart = 2048 + 8 + 8; // TT_SRP#1 VTS_SA
    const Expected expected[] = {
        {"VIDEO_TS.IFO", set.vmg.ifo, {{28, VMGI_EA}, {titleOneStart, VTS_SA}}},
        {"VIDEO_TS.BUP", set.vmg.bup, {{titleOneStart, VTS_SA}}},
        {"VTS_01_0.IFO", set.titleSet(1).ifo, {{12, VTS_EA}}},
        {"VTS_01_0.BUP", set.titleSet(1).bup, {{12, VTS_EA}}},
    };
    ASSERT_EQ(host.replacements().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        const Replacement& copy = host.replacements()[i];
        Bytes bytes = readFileBytes(e.file);
        const std::string size = std::to_string(bytes.size());
        for (const auto& [offset, value] : e.patches) poke32(bytes, offset, value);
        EXPECT_EQ(copy.file, e.label);
        EXPECT_EQ(copy.content.size(), bytes.size()) << e.label;
        EXPECT_TRUE(copy.content == bytes) << e.label;
        const std::string request = inMemory() ? "AllocBuffer(" + size + ")" : "MakeTempFileName(null,0," + size + ")";
        EXPECT_TRUE(anyCallStartsWith(host, request)) << e.label << ": " << request;
    }
    EXPECT_EQ(host.count(inMemory() ? "AllocBuffer" : "MakeTempFileNameSize"), 4);
    EXPECT_EQ(host.count("FreeBuffer"), 0);
    EXPECT_EQ(host.buffersHandedOver(), inMemory() ? 4 : 0);
}

INSTANTIATE_TEST_SUITE_P(EachStorageMode, FilesRunCopies, eachStorageMode(), modeOnly);
