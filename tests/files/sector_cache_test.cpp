// The sector cache behind the disc file handle: each byte of a small file
// comes from one read, a large one is read window by window and never whole,
// a failed load costs the run nothing but exact reads, and no byte is served
// that the file did not deliver in this run.
#include "files/sector_cache.h"

#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "files/files_fixtures.h"
#include "support/storage_mode.h"

using namespace ploverdane_test;
using ploverdane::DiscFile;
using ploverdane::SectorCache;
namespace fs = std::filesystem;

namespace {

constexpr size_t SECTOR = 2048;
constexpr size_t WINDOW = SectorCache::WINDOW_BYTES;
const char BASE_NAME[] = "VTS_01_0.IFO";

using Extent = std::pair<uint64_t, size_t>; // offset, length

uint32_t be32At(const Bytes& bytes, uint64_t offset)
{
    const auto at = static_cast<size_t>(offset);
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// While it lives, records every positioned read of the library, and fails
// (EIO, nothing delivered) each one that touches the bytes from badFrom to
// badTo - 1: an unreadable stretch of the disc.
class ReadTrace {
public:
    explicit ReadTrace(uint64_t badFrom = 0, uint64_t badTo = 0)
    {
        state() = {{}, badFrom, badTo};
        ploverdane::cRuntime = ploverdane::realCRuntime;
        ploverdane::cRuntime.readAt = readAt;
    }
    ~ReadTrace() { ploverdane::cRuntime = ploverdane::realCRuntime; }
    ReadTrace(const ReadTrace&) = delete;
    ReadTrace& operator=(const ReadTrace&) = delete;

    const std::vector<Extent>& reads() const { return state().reads; }
    void forget() { state().reads.clear(); }

private:
    struct State {
        std::vector<Extent> reads;
        uint64_t badFrom;
        uint64_t badTo;
    };
    static State& state()
    {
        static State current;
        return current;
    }
    static std::size_t readAt(std::FILE* stream, void* data, std::size_t length, int64_t offset)
    {
        State& s = state();
        const auto from = static_cast<uint64_t>(offset);
        s.reads.emplace_back(from, length);
        if (from < s.badTo && from + length > s.badFrom) {
            errno = EIO;
            return 0;
        }
        return ploverdane::realCRuntime.readAt(stream, data, length, offset);
    }
};

// The file's content after one 32-bit write, for comparing copies.
Bytes patchedCopy(Bytes content, uint64_t offset, uint32_t value)
{
    poke32(content, static_cast<size_t>(offset), value);
    return content;
}

} // namespace

namespace {
class SectorCacheInEachMode : public InEachStorageMode {};
} // namespace

TEST_P(SectorCacheInEachMode, SmallFileComesFromOneReadHoweverMuchOfItIsRead)
{
    constexpr size_t BYTES = 3 * SECTOR;
    Bench bench(inMemory());
    const Bytes content = patterned(BYTES);
    auto file = bench.handle(bench.file(BASE_NAME, content));
    ReadTrace trace;

    EXPECT_EQ(file->readU32(12), be32At(content, 12));
    EXPECT_EQ(file->readU16(BYTES - 2), uint16_t(content[BYTES - 2] << 8 | content[BYTES - 1]));
    EXPECT_EQ(file->readU8(SECTOR), content[SECTOR]);
    EXPECT_EQ(file->fileSize(), static_cast<int64_t>(BYTES));
    char provider[32];
    file->readAt(64, provider, sizeof provider);
    EXPECT_EQ(0, std::memcmp(provider, content.data() + 64, sizeof provider));
    file->writeU32(SECTOR + 16, 0xDEADBEEF); // the copy comes from the cache too
    EXPECT_EQ(trace.reads(), (std::vector<Extent>{{0, BYTES}}));
    // The cache goes once the copy is made (the run reads nothing after
    // that); a read then still gets the file's bytes, not the copy's.
    EXPECT_EQ(file->readU32(SECTOR + 16), be32At(content, SECTOR + 16));
    EXPECT_EQ(trace.reads(), (std::vector<Extent>{{0, BYTES}, {0, BYTES}}));
    file->flushCopy();
    file->finish(true);
    file->close();

    ASSERT_EQ(bench.host.replacements().size(), 1u);
    EXPECT_EQ(bench.host.replacements()[0].content, patchedCopy(content, SECTOR + 16, 0xDEADBEEF));
}

TEST_P(SectorCacheInEachMode, LargeFileIsReadWindowByWindowAndNeverWhole)
{
    const size_t bytes = 2 * WINDOW + WINDOW / 2 + SECTOR;
    const Bytes content = patterned(bytes);
    // Fields at the start, across the end of the first window, in the last
    // sector, and back at the start.
    const uint64_t offsets[] = {12, WINDOW - 2, WINDOW + 7, bytes - 4, 2 * WINDOW - 1, 12};
    Bench bench(inMemory());
    auto file = bench.handle(bench.file(BASE_NAME, content));
    ReadTrace trace;
    for (uint64_t offset : offsets) EXPECT_EQ(file->readU32(offset), be32At(content, offset)) << offset;
    file->writeU32(bytes - 4, 0x01020304);
    file->flushCopy();
    file->finish(true);
    file->close();

    ASSERT_EQ(bench.host.replacements().size(), 1u);
    EXPECT_EQ(bench.host.replacements()[0].content, patchedCopy(content, bytes - 4, 0x01020304));
    for (const Extent& read : trace.reads()) EXPECT_LE(read.second, WINDOW) << read.first;
    // A window from the sector of the first byte not held; the copy
    // starts in the window the last field left.
    const uint64_t lastSector = bytes - SECTOR;
    const std::vector<Extent> expected = {
        {0, WINDOW},               // 12
        {WINDOW - SECTOR, WINDOW}, // WINDOW - 2; WINDOW + 7 is held then
        {lastSector, SECTOR},      // the last sector
        {2 * WINDOW - SECTOR, bytes - (2 * WINDOW - SECTOR)},
        {0, WINDOW},      // 12 again
        {WINDOW, WINDOW}, // the copy's second and third windows
        {2 * WINDOW, bytes - 2 * WINDOW},
    };
    EXPECT_EQ(trace.reads(), expected);
}

// A file read for a few fields (a BUP) holds the sectors from its start to
// the last one a field needs; each sector comes once, and the copy reads
// only what was not held. Beyond a window it reads window by window.
TEST_P(SectorCacheInEachMode, FileReadForAFewFieldsHoldsOnlyTheSectorsUpToTheLastField)
{
    using Reach = SectorCache::Reach;
    constexpr size_t BYTES = 9 * SECTOR;
    const Bytes content = patterned(BYTES);
    Bench bench(inMemory());
    auto file = bench.handle(bench.file("VTS_01_0.BUP", content), Reach::SECTORS_READ);
    ReadTrace trace;

    EXPECT_EQ(file->readU32(12), be32At(content, 12));
    EXPECT_EQ(file->readU32(SECTOR - 4), be32At(content, SECTOR - 4));
    EXPECT_EQ(file->readU32(SECTOR + 8), be32At(content, SECTOR + 8));
    EXPECT_EQ(file->readU16(3 * SECTOR - 1), uint16_t(content[3 * SECTOR - 1] << 8 | content[3 * SECTOR]));
    EXPECT_EQ(file->readU8(20), content[20]);
    file->writeU32(SECTOR + 8, 0xCAFEF00D);
    file->flushCopy();
    file->finish(true);
    file->close();

    const std::vector<Extent> expected = {
        {0, SECTOR}, {SECTOR, SECTOR}, {2 * SECTOR, 2 * SECTOR}, {4 * SECTOR, BYTES - 4 * SECTOR}};
    EXPECT_EQ(trace.reads(), expected);
    ASSERT_EQ(bench.host.replacements().size(), 1u);
    EXPECT_EQ(bench.host.replacements()[0].content, patchedCopy(content, SECTOR + 8, 0xCAFEF00D));

    const size_t large = WINDOW + 3 * SECTOR;
    const Bytes big = patterned(large);
    auto bigFile = bench.handle(bench.file("VTS_02_0.BUP", big), Reach::SECTORS_READ);
    trace.forget();
    EXPECT_EQ(bigFile->readU32(12), be32At(big, 12));
    EXPECT_EQ(bigFile->readU32(large - 4), be32At(big, large - 4));
    EXPECT_EQ(trace.reads(), (std::vector<Extent>{{0, SECTOR}, {large - SECTOR, SECTOR}}));
}

// An unreadable sector that no field lies in fails nothing; a field in it
// fails exactly as its own read would.
TEST(SectorCache, FailedLoadIsRetriedForExactlyTheBytesOfTheField)
{
    constexpr size_t BYTES = 3 * SECTOR;
    Bench bench;
    const Bytes content = patterned(BYTES);
    TestFile& source = bench.file(BASE_NAME, content);
    auto file = bench.handle(source);
    ReadTrace trace(2 * SECTOR, 2 * SECTOR + 1);

    EXPECT_EQ(file->readU32(12), be32At(content, 12));
    EXPECT_EQ(file->readU16(SECTOR + 6), uint16_t(content[SECTOR + 6] << 8 | content[SECTOR + 7]));
    // From then on every field is read exactly, as if there were no cache.
    EXPECT_EQ(trace.reads(), (std::vector<Extent>{{0, BYTES}, {12, 4}, {SECTOR + 6, 2}}));
    EXPECT_EQ(failureOf([&] { file->readU32(2 * SECTOR - 2); }), (Failure{ERR_IO, source.name}));
    EXPECT_EQ(file->readU8(2 * SECTOR + 1), content[2 * SECTOR + 1]);
    // The copy needs every sector: it fails as copying does, naming nothing.
    EXPECT_EQ(failureOf([&] { file->writeU32(12, 1); }), (Failure{ERR_IO, std::nullopt}));
    file->finish(false);
    EXPECT_TRUE(bench.host.tempFilesLeft().empty());
}

// The cache's buffer is made for the size measured; a file cut shorter
// before the load delivers fewer bytes, and none of the rest is served.
TEST_P(SectorCacheInEachMode, FileCutAfterItWasMeasuredServesOnlyWhatItStillHolds)
{
    constexpr size_t BYTES = 3 * SECTOR;
    Bench bench(inMemory());
    const Bytes content = patterned(BYTES);
    TestFile& source = bench.file(BASE_NAME, content);
    auto file = bench.handle(source);
    EXPECT_EQ(file->fileSize(), static_cast<int64_t>(BYTES));
    resizeFile(source.path(), SECTOR + 10);

    EXPECT_EQ(file->readU32(SECTOR + 6), be32At(content, SECTOR + 6));
    EXPECT_EQ(failureOf([&] { file->readU32(SECTOR + 8); }), (Failure{ERR_FILE_SYSTEM, source.name}));
    EXPECT_EQ(failureOf([&] { file->readU8(2 * SECTOR); }), (Failure{ERR_FILE_SYSTEM, source.name}));
    // The copy is of the measured size, so it cannot be made whole.
    EXPECT_EQ(failureOf([&] { file->writeU32(12, 1); }), (Failure{ERR_FILE_SYSTEM, std::nullopt}));
    file->finish(false);
    file->close();
    EXPECT_TRUE(bench.host.replacements().empty());
    EXPECT_EQ(bench.host.buffersOutstanding(), 0u);
}

// What a handle holds is this run's view of the file: once closed, or in a
// new handle as the next run makes it, the file is read again.
TEST(SectorCache, ClosedHandleAndNewHandleReadTheFileAgain)
{
    constexpr size_t BYTES = 2 * SECTOR;
    Bench bench;
    const Bytes first = patterned(BYTES);
    TestFile& source = bench.file(BASE_NAME, first);
    auto file = bench.handle(source);
    EXPECT_EQ(file->readU32(12), be32At(first, 12));

    Bytes second = first;
    poke32(second, 12, 0x0BADF00D);
    writeFileBytes(source.path(), second);
    file->close();
    EXPECT_EQ(file->readU32(12), 0x0BADF00Du);
    EXPECT_EQ(bench.handle(source)->readU32(12), 0x0BADF00Du);
}

INSTANTIATE_TEST_SUITE_P(EachStorageMode, SectorCacheInEachMode, eachStorageMode(), modeOnly);
