// Whole runs through the SDK, where the structure files decide the outcome:
// loading that stops at an absent file, sizes and offsets beyond 32 bits,
// copies that cannot be made or written, and what the host is handed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>

#include "ploverdane.h"
#include "support/expected_layout.h"
#include "support/set_builder.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

// Strict size checks: no leading part of "DVD-VR01".
const char PROVIDER[] = "PLOVERDANE TEST";

struct Location {
    uint16_t flags; // DOMAIN_VALID | VTS_VALID | VOB_FILE_VALID
    int32_t domain;
    uint8_t vtsNumber;
    uint8_t vobFileNumber;
};

const Location VMG{DOMAIN_VALID, DOMAIN_VMG, 0, 0};
const Location NO_LOCATION{0, 0, 0, 0}; // failed after the pass, while applying
Location inTitleSet(uint8_t t) { return {DOMAIN_VALID | VTS_VALID, DOMAIN_VTS, t, 0}; }
Location inTitleVob(uint8_t t, uint8_t file)
{
    return {DOMAIN_VALID | VTS_VALID | VOB_FILE_VALID, DOMAIN_VTS, t, file};
}

struct Outcome {
    int32_t result;
    std::optional<std::string> name;
    Location location;
};

Outcome runOn(TestHost& host)
{
    Outcome outcome{host.run(), std::nullopt, {}};
    LastErrorInfo info;
    MirvalenGetLastErrorInfo(&info);
    if (info.flags & FILENAME_VALID)
        outcome.name = std::string(info.fileName, strnlen(info.fileName, sizeof info.fileName));
    const uint16_t place = info.flags & (DOMAIN_VALID | VTS_VALID | VOB_FILE_VALID);
    outcome.location = {place, place & DOMAIN_VALID ? info.domain : 0, place & VTS_VALID ? info.vtsNumber : uint8_t{0},
                        place & VOB_FILE_VALID ? info.vobFileNumber : uint8_t{0}};
    return outcome;
}

void expectLocation(const Location& actual, const Location& expected)
{
    EXPECT_EQ(actual.flags, expected.flags);
    EXPECT_EQ(actual.domain, expected.domain);
    EXPECT_EQ(actual.vtsNumber, expected.vtsNumber);
    EXPECT_EQ(actual.vobFileNumber, expected.vobFileNumber);
}

// A failed run hands nothing over, deletes every temporary copy, gives every
// buffer back exactly once.
void expectNothingLeft(const TestHost& host)
{
    EXPECT_TRUE(host.replacements().empty());
    EXPECT_TRUE(host.tempFilesLeft().empty());
    EXPECT_EQ(host.buffersFreed(), host.buffersAllocated());
    EXPECT_EQ(host.count("FreeBuffer"), host.buffersAllocated());
    EXPECT_EQ(host.buffersOutstanding(), 0u);
    for (const std::string& call : host.calls()) EXPECT_EQ(call.find("unknown"), std::string::npos) << call;
    for (const std::string& notice : host.notified()) EXPECT_EQ(notice.back(), '0') << notice;
}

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

struct FailingRun {
    const char* row;
    std::vector<bool> modes; // in memory or not
    std::function<void(SetPlan&)> describe;
    std::function<void(TestHost&, const BuiltSet&)> prepare;
    int32_t code;
    std::function<std::optional<std::string>(const BuiltSet&)> name;
    Location location;
    std::vector<std::string> notified;
};

std::optional<std::string> noName(const BuiltSet&) { return std::nullopt; }
std::function<std::optional<std::string>(const BuiltSet&)> named(const std::string& name)
{
    return [name](const BuiltSet&) { return name; };
}
void plainHost(TestHost&, const BuiltSet&) {}

const FailingRun FAILING_RUNS[] = {
    // A BUP shorter than its IFO, which holds the field to be patched, is
    // refused before anything is written, in either mode.
    {"BupShorterThanItsIfo", {false, true},
     [](SetPlan& s) {
         s = staleTitleStart();
         s.vmg.bupSectors = 1;
     },
     plainHost, ERR_BUP_SIZE_MISMATCH, named("VIDEO_TS.BUP"), VMG, {}},
    {"TempNameOfSizeZero", {false}, [](SetPlan& s) { s = staleTitleStart(); },
     [](TestHost& h, const BuiltSet&) { h.answer("MakeTempFileNameSize", 1, 0); }, ERR_BAD_HOST_ANSWER, noName,
     NO_LOCATION, {"VIDEO_TS.IFO=0"}},
    {"BufferNotStored", {true}, [](SetPlan& s) { s = staleTitleStart(); },
     [](TestHost& h, const BuiltSet&) { h.allocWithoutBuffer(1); }, ERR_BAD_HOST_ANSWER, noName, NO_LOCATION,
     {"VIDEO_TS.IFO=0"}},
    {"SecondBufferNotStored", {true}, [](SetPlan& s) { s = staleTitleStart(); },
     [](TestHost& h, const BuiltSet&) { h.allocWithoutBuffer(2); }, ERR_BAD_HOST_ANSWER, noName, NO_LOCATION,
     {"VIDEO_TS.IFO=0", "VIDEO_TS.BUP=0"}},
#if !defined(_WIN32) // Windows has no device that is always full
    // An IFO larger than any stream buffer meets the full device while it is
    // copied; the failure names the copy.
    {"CopyOnAFullDevice", {false},
     [](SetPlan& s) {
         s = staleTitleStart();
         s.vmg.ifoSectors = 6;
     },
     [](TestHost& h, const BuiltSet&) {
         // A link, so that deleting the failed copy cannot delete the device.
         const fs::path link = h.tempDir() / "full.tmp";
         fs::create_symlink("/dev/full", link);
         h.tempNameOverride = link.string();
     },
     ERR_DISK_FULL, [](const BuiltSet& b) { return std::optional<std::string>((b.dir / ".tmp" / "full.tmp").string()); },
     NO_LOCATION, {"VIDEO_TS.IFO=0"}},
#endif
    // Sizes a 32-bit measure would wrap to one sector or turn negative.
    {"TitleVobOf4GiBAndOneSector", {false},
     [](SetPlan& s) {
         s.titleSets[0].titleVobs = {VobSize::bytes((uint64_t{4} << 30) + 2048)};
         s.titleSets[0].titleCells.claim = 1;
     },
     plainHost, ERR_BAD_FILE_SIZE, named("VTS_01_1.VOB"), inTitleVob(1, 1), {}},
    {"TitleVobOf2GiBAndOneSector", {false},
     [](SetPlan& s) {
         s.titleSets[1].titleVobs = {VobSize::bytes((uint64_t{2} << 30) + 2048)};
         s.titleSets[1].titleCells.claim = 1;
     },
     plainHost, ERR_BAD_FILE_SIZE, named("VTS_02_1.VOB"), inTitleVob(2, 1), {}},
    // Table pointers whose byte offset passes 4 GiB and, wrapped to 32 bits,
    // would land on the real table one sector in.
    {"TitleSearchTableBeyond4GiB", {false},
     [](SetPlan& s) {
         s = staleTitleStart();
         s.vmg.fields.ttSrptSa = 0x200001;
     },
     plainHost, ERR_TABLE_OUTSIDE_FILE, named("VIDEO_TS.IFO"), VMG, {}},
    {"TitleCellTableBeyond4GiB", {false}, [](SetPlan& s) { s.titleSets[0].fields.vtsCAdtSa = 0x200001; }, plainHost,
     ERR_TABLE_OUTSIDE_FILE, named("VTS_01_0.IFO"), inTitleSet(1), {}},
};

class FilesRunFailure : public ::testing::TestWithParam<FailingRun> {};

} // namespace

TEST_P(FilesRunFailure, FailsWithItsCodeAndNameAndLeavesNothingBehind)
{
    const FailingRun& c = GetParam();
    for (bool inMemory : c.modes) {
        SCOPED_TRACE(inMemory ? "memory mode" : "temporary-file mode");
        TempDir dir;
        SetPlan plan = baseSet();
        c.describe(plan);
        const BuiltSet set = build(plan, dir.path());
        HostOptions options;
        options.inMemory = inMemory;
        TestHost host(dir.path(), options);
        c.prepare(host, set);
        const auto before = snapshotFolder(dir.path());

        const Outcome outcome = runOn(host);
        EXPECT_EQ(outcome.result, c.code);
        EXPECT_EQ(outcome.name, c.name(set));
        expectLocation(outcome.location, c.location);
        EXPECT_EQ(host.notified(), c.notified);
        expectNothingLeft(host);
        EXPECT_EQ(snapshotFolder(dir.path()), before);
    }
#if !defined(_WIN32)
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
#endif
}

INSTANTIATE_TEST_SUITE_P(FilesRun, FilesRunFailure, ::testing::ValuesIn(FAILING_RUNS),
                         [](const auto& info) { return std::string(info.param.row); });

TEST(FilesRun, LoadingStopsAtTheAbsentFileOfTitleSet3)
{
    for (const char* missing : {"VTS_03_0.IFO", "VTS_03_0.BUP"}) {
        SCOPED_TRACE(missing);
        TempDir dir;
        SetPlan plan = baseSet();
        plan.titleSets = {titleSet({4}), titleSet({4}), titleSet({4}), titleSet({4})};
        build(plan, dir.path());
        fs::remove(dir.path() / missing);
        TestHost host(dir.path());

        const Outcome outcome = runOn(host);
        EXPECT_EQ(outcome.result, ERR_FILE_MISSING);
        EXPECT_EQ(outcome.name, std::string(missing));
        expectLocation(outcome.location, inTitleSet(3));
        EXPECT_EQ(host.calls().back(), std::string("GetName(") + missing + ",null,0)=0");
        EXPECT_FALSE(anyCallStartsWith(host, "VTS4."));
        // Loading opens nothing: no name was fetched.
        for (const std::string& call : host.calls()) EXPECT_EQ(call.find(",buffer,"), std::string::npos) << call;
    }
}

// IFO files of two sizes, and a VIDEO_TS.BUP whose VMGI_EA is already right:
// each copy is exactly as long as its own file, asked for with that size,
// and differs from it only in the fields patched into that file.
TEST(FilesRun, EachCopyHandedOverIsItsFileWithThePatchesAndNothingElse)
{
    for (bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "memory mode" : "temporary-file mode");
        TempDir dir;
        SetPlan plan = staleTitleStart();
        plan.vmg.ifoSectors = 4;
        plan.vmg.fields.vmgiEa = 7;
        plan.titleSets[0].fields.vtsEa = 1;
        const BuiltSet set = build(plan, dir.path());
        poke32(set.vmg.bup, 28, expectedLayout(plan).vmg.ifoEndAddress);
        const ExpectedLayout layout = expectedLayout(plan);
        HostOptions options;
        options.inMemory = inMemory;
        TestHost host(dir.path(), options);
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
            {"VIDEO_TS.IFO", set.vmg.ifo, {{28, layout.vmg.ifoEndAddress}, {titleOneStart, layout.titleSet(1).start}}},
            {"VIDEO_TS.BUP", set.vmg.bup, {{titleOneStart, layout.titleSet(1).start}}},
            {"VTS_01_0.IFO", set.titleSet(1).ifo, {{12, layout.titleSet(1).endAddress}}},
            {"VTS_01_0.BUP", set.titleSet(1).bup, {{12, layout.titleSet(1).endAddress}}},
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
            const std::string request =
                inMemory ? "AllocBuffer(" + size + ")" : "MakeTempFileName(null,0," + size + ")";
            EXPECT_TRUE(anyCallStartsWith(host, request)) << e.label << ": " << request;
        }
        EXPECT_EQ(host.count(inMemory ? "AllocBuffer" : "MakeTempFileNameSize"), 4);
        EXPECT_EQ(host.count("FreeBuffer"), 0);
        EXPECT_EQ(host.buffersHandedOver(), inMemory ? 4 : 0);
    }
}
