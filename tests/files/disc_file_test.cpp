// The disc file handle on its own: every way it fails and the name each
// failure carries, the private copy in both storage modes, and the texts the
// host writes into our buffers.
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_set_loading.h"
#include "files/files_fixtures.h"
#include "support/set_builder.h"
#include "support/storage_mode.h"

using namespace ploverdane_test;
using ploverdane::DiscFile;
namespace fs = std::filesystem;

namespace {

// Drives single DiscFile handles against a scripted host and checks what they throw, what they ask
// for and what they hand over. Most failures sit in one table: a row provokes a fault on a fresh
// Bench, failureOf() turns the exception into a code and an optional file name, and the handle is
// then finished and closed to show that nothing remains. The copy tests follow the order a run
// uses: write, flushCopy(), finish(true), close(), and only then look at the replacements;
// finish(false) discards the copy instead. A CRuntimeFault counts calls from its construction and
// ends with its scope, so where it is declared decides which call it strikes. The last tests put a
// PatchContext directly on a storage provider that answers as told.
constexpr size_t FILE_BYTES = 3 * 2048;
const char BASE_NAME[] = "VTS_01_0.IFO";

uint32_t be32At(const Bytes& bytes, size_t offset)
{
    return uint32_t{bytes[offset]} << 24 | uint32_t{bytes[offset + 1]} << 16 | uint32_t{bytes[offset + 2]} << 8 |
        bytes[offset + 3];
}

// The outer loop runs over the calls, so their order is kept whatever the order of the prefixes. A
// call that starts with two of the prefixes would be listed twice, so callers pass prefixes that
// do not overlap.
std::vector<std::string> callsStartingWith(const TestHost& host, std::initializer_list<const char*> prefixes)
{
    std::vector<std::string> matching;
    for (const std::string& call : host.calls())
        for (const char* prefix : prefixes)
            if (call.rfind(prefix, 0) == 0) matching.push_back(call);
    return matching;
}

int storageCalls(const TestHost& host)
{
    return host.count("MakeTempFileNameSize") + host.count("MakeTempFileNameFetch") + host.count("AllocBuffer") +
        host.count("FreeBuffer");
}

enum class Name {
    None,
    Full,
    Temp
};

struct HandleFailureCase {
    // Becomes part of the test's name, so it must be unique and may hold only letters and digits.
    const char* row;
    bool inMemory;
    // Provokes the failure. Faults declared inside end when it is left, so the cleanup that
    // follows runs without them.
    std::function<void(Bench&, TestFile&, DiscFile&)> act;
    int32_t code;
    // Which file the failure must name, if any; the real text is known only once the bench exists.
    Name name;
};

// Measures (and so opens) the file first, so a fault installed afterwards
// strikes the copy and not the measuring.
void measured(DiscFile& file) { file.fileSize(); }

// In answer() the number picks which call gets the given answer; in CRuntimeFault it picks the
// call that fails, followed by the errno and, where given, how many calls in a row fail.
const HandleFailureCase HANDLE_FAILURES[] = {
    // fullName: the host's answers.
    {"NameSizeNegative", false,
     [](Bench& b, TestFile&, DiscFile& f) {
         // A negative answer is the host's own error code and comes out unchanged.
         b.host.answer("GetNameSize", 1, -100);
         f.fullName();
     },
     -100, Name::None},
    {"NameSizeZero", false,
     [](Bench& b, TestFile&, DiscFile& f) {
         b.host.answer("GetNameSize", 1, 0);
         f.fullName();
     },
     ERR_EMPTY_FILE_NAME, Name::None},
    {"NameFetchGivesAnotherSize", false,
     [](Bench& b, TestFile&, DiscFile& f) {
         // The fetch must report the same size as the query before it. The path is longer than 7
         // bytes, so the two disagree.
         b.host.answer("GetNameFetch", 1, 7);
         f.fullName();
     },
     ERR_INTERNAL, Name::None},
    // openForReading.
    {"OpenOfAMissingFile", false,
     [](Bench& b, TestFile& s, DiscFile& f) {
         // Renaming the source still takes effect, because the handle asks for its name only when
         // it first needs it. The expected name is read after the action and so is the changed
         // one.
         s.name = (b.dir.path() / "disc" / "VTS_09_0.IFO").string();
         f.readU8(0);
     },
     ERR_FILE_NOT_FOUND, Name::Full},
    {"OpenDenied", false,
     [](Bench&, TestFile&, DiscFile& f) {
         CRuntimeFault fault(CrtOp::Open, 1, EACCES);
         f.openForReading();
     },
     ERR_ACCESS_DENIED, Name::Full},
    // fileSize.
    {"MeasuringFails", false,
     [](Bench&, TestFile&, DiscFile& f) {
         // A failure to measure carries no name, unlike a failure to open or to read.
         CRuntimeFault fault(CrtOp::Size, 1, EIO);
         f.fileSize();
     },
     ERR_IO, Name::None},
    {"MeasuringFailsWithAnotherErrorNumber", false,
     [](Bench&, TestFile&, DiscFile& f) {
         // A second errno shows that the code is derived from it and is not fixed for this
         // operation.
         CRuntimeFault fault(CrtOp::Size, 1, EBADF);
         f.fileSize();
     },
     ERR_BAD_HANDLE, Name::None},
    // readAt: the cache's own read may fail; only the exact read of the
    // field's bytes that follows fails the field.
    {"ReadFails", false,
     [](Bench&, TestFile&, DiscFile& f) {
         // Two failures in a row are needed: the first spoils the read for the cache, the second
         // the exact read. With one, the field would still be read.
         CRuntimeFault fault(CrtOp::ReadAt, 1, EIO, 2);
         f.readU16(12);
     },
     ERR_IO, Name::Full},
    {"ReadFailsAfterMeasuringForTheCacheFailed", false,
     [](Bench&, TestFile&, DiscFile& f) {
         // Failed measuring skips the cache's read, so the first ReadAt is already the exact one.
         // Its EDEADLK is reported and the EBADF from measuring is dropped.
         CRuntimeFault measuring(CrtOp::Size, 1, EBADF);
         CRuntimeFault reading(CrtOp::ReadAt, 1, EDEADLK);
         f.readU32(12);
     },
     ERR_DEADLOCK, Name::Full},
    {"ReadFailsOnceTheCacheHasFailed", false,
     [](Bench&, TestFile&, DiscFile& f) {
         {
             // Spoils the cache's read only, so readU8 still succeeds through the exact read.
             CRuntimeFault fault(CrtOp::ReadAt, 1, EIO);
             f.readU8(0); // read exactly
         }
         // The cache is not tried again once it has failed, so a single failure now strikes the
         // exact read.
         CRuntimeFault fault(CrtOp::ReadAt, 1, EDEADLK);
         f.readU32(12);
     },
     ERR_DEADLOCK, Name::Full},
    {"ReadPartlyPastTheEnd", false, [](Bench&, TestFile&, DiscFile& f) { f.readU32(FILE_BYTES - 2); }, ERR_FILE_SYSTEM,
     Name::Full},
    {"ReadWhollyPastTheEnd", false, [](Bench&, TestFile&, DiscFile& f) { f.readU8(FILE_BYTES); }, ERR_FILE_SYSTEM,
     Name::Full},
    // The whole file is held by then: still nothing past its end.
    {"ReadPastTheEndOfACachedFile", false,
     [](Bench&, TestFile&, DiscFile& f) {
         // Fills the cache. The next read starts at 6141 and needs four bytes, one more than the
         // 6144 of the file.
         f.readU8(0);
         f.readU32(FILE_BYTES - 3);
     },
     ERR_FILE_SYSTEM, Name::Full},
    // A table pointer x 2048 beyond 4 GiB: wrapped to 32 bits it would read
    // the field at byte 12 instead.
    {"ReadBeyond4GiBDoesNotWrap", false, [](Bench&, TestFile&, DiscFile& f) { f.readU32((uint64_t{1} << 32) + 12); },
     ERR_FILE_SYSTEM, Name::Full},
    // Beyond any position a file can have: EINVAL, as the seek gave.
    {"ReadAtAnOffsetNoFileHas", false,
     [](Bench&, TestFile&, DiscFile& f) { f.readU32(std::numeric_limits<uint64_t>::max() - 8); }, ERR_IO, Name::Full},
    // openTemp.
    {"CopyCannotBeCreated", false,
     [](Bench& b, TestFile&, DiscFile& f) {
         // The folder does not exist, so creating the copy fails as not found, under the copy's
         // name and not the source's.
         b.host.tempNameOverride = (b.host.tempDir() / "no-such-folder" / "copy.tmp").string();
         f.writeU32(12, 1);
     },
     ERR_FILE_NOT_FOUND, Name::Temp},
    {"CopyOpenDenied", false,
     [](Bench&, TestFile&, DiscFile& f) {
         // Opens the source beforehand; otherwise the fault would strike that open and the failure
         // would carry the source's name.
         measured(f);
         CRuntimeFault fault(CrtOp::Open, 1, EACCES);
         f.writeU32(12, 1);
     },
     ERR_ACCESS_DENIED, Name::Temp},
    // writeAt, temporary-file mode: the second write finds the copy made.
    {"WriteSeekFails", false,
     [](Bench&, TestFile&, DiscFile& f) {
         f.writeU32(12, 1);
         // A seek on a buffered stream may have to write out pending bytes first, so it too can
         // report a full disk.
         CRuntimeFault fault(CrtOp::Seek, 1, ENOSPC);
         f.writeU32(28, 2);
     },
     ERR_DISK_FULL, Name::Temp},
    {"WriteShort", false,
     [](Bench&, TestFile&, DiscFile& f) {
         f.writeU32(12, 1);
         // Installed after the first write, which made the copy, so it strikes the patch itself
         // and not the copying.
         CRuntimeFault fault(CrtOp::Write, 1, EIO);
         f.writeU32(28, 2);
     },
     ERR_IO, Name::Temp},
    // Reading the set's file into the copy carries no name; writing the
    // copy carries the copy's name. The cache's read fails first, then the
    // exact read of the first chunk.
    {"CopyReadFails", false,
     [](Bench&, TestFile&, DiscFile& f) {
         measured(f);
         CRuntimeFault fault(CrtOp::ReadAt, 1, EIO, 2);
         f.writeU32(12, 1);
     },
     ERR_IO, Name::None},
    {"CopyReadFailsAfterSomeChunks", false,
     [](Bench&, TestFile&, DiscFile& f) {
         measured(f);
         // The 6144 bytes are copied as 4096 and then 2048. Read 1 is the cache's and fails, read
         // 2 brings the first chunk, read 3 fails on the second. The ENOMEM of the cache must not
         // surface; the EIO must.
         CRuntimeFault fault(CrtOp::ReadAt, 1, ENOMEM);
         CRuntimeFault later(CrtOp::ReadAt, 3, EIO); // the second 4096-byte chunk
         f.writeU32(12, 1);
     },
     ERR_IO, Name::None},
    {"CopyWriteFails", false,
     [](Bench&, TestFile&, DiscFile& f) {
         measured(f);
         // No copy exists yet, so the first write is one that copies the file's content, before
         // the patch.
         CRuntimeFault fault(CrtOp::Write, 1, ENOSPC);
         f.writeU32(12, 1);
     },
     ERR_DISK_FULL, Name::Temp},
    {"FillReadFails", true,
     [](Bench&, TestFile&, DiscFile& f) {
         measured(f);
         // In memory mode the file is read into the host's buffer. As with a temporary copy, a
         // failed read there carries no name.
         CRuntimeFault fault(CrtOp::ReadAt, 1, EBADF, 2);
         f.writeU32(12, 1);
     },
     ERR_BAD_HANDLE, Name::None},
    {"FillReadShortWithoutErrorNumber", true,
     [](Bench&, TestFile&, DiscFile& f) {
         measured(f);
         // An errno of 0 stands for a read that came up short without an error. It still has to
         // fail, with a code of its own.
         CRuntimeFault fault(CrtOp::ReadAt, 1, 0, 2);
         f.writeU32(12, 1);
     },
     ERR_FILE_SYSTEM, Name::None},
    // The storage provider's answers.
    {"TempNameSizeNegative", false,
     [](Bench& b, TestFile&, DiscFile& f) {
         b.host.answer("MakeTempFileNameSize", 1, -100);
         f.writeU32(12, 1);
     },
     -100, Name::None},
    {"TempNameFetchNegative", false,
     [](Bench& b, TestFile&, DiscFile& f) {
         // The size query has succeeded by then, so this checks the second call separately.
         b.host.answer("MakeTempFileNameFetch", 1, -101);
         f.writeU32(12, 1);
     },
     -101, Name::None},
    {"TempNameSizeZero", false,
     [](Bench& b, TestFile&, DiscFile& f) {
         // Zero is no error code of the host, yet it leaves no room for a name, so it is turned
         // into a bad-answer error.
         b.host.answer("MakeTempFileNameSize", 1, 0);
         f.writeU32(12, 1);
     },
     ERR_BAD_HOST_ANSWER, Name::None},
    {"AllocBufferNegative", true,
     [](Bench& b, TestFile&, DiscFile& f) {
         b.host.answer("AllocBuffer", 1, -102);
         f.writeU32(12, 1);
     },
     -102, Name::None},
    {"AllocBufferSucceedsWithoutBuffer", true,
     [](Bench& b, TestFile&, DiscFile& f) {
         b.host.allocWithoutBuffer(1);
         f.writeU32(12, 1);
     },
     ERR_BAD_HOST_ANSWER, Name::None},
    {"FreeBufferNegative", true,
     [](Bench& b, TestFile&, DiscFile& f) {
         // The buffer is given back only when a failed run is finished, so the write has to
         // succeed first and finish(false) is the step that fails.
         b.host.answer("FreeBuffer", 1, -103);
         f.writeU32(12, 1);
         f.finish(false);
     },
     -103, Name::None},
    // Mode guards.
    {"MemoryImageInTempFileMode", false, [](Bench&, TestFile&, DiscFile& f) { f.memoryImage(); }, ERR_INTERNAL,
     Name::None},
    {"TempNameInMemoryMode", true, [](Bench&, TestFile&, DiscFile& f) { f.tempName(); }, ERR_INTERNAL, Name::None},
    {"OpenTempInMemoryMode", true, [](Bench&, TestFile&, DiscFile& f) { f.openTemp(); }, ERR_INTERNAL, Name::None},
};

// Carries one row of the table per test.
class HandleFailure : public ::testing::TestWithParam<HandleFailureCase> {};

} // namespace

TEST_P(HandleFailure, CarriesItsCodeAndNameAndLeavesNothingBehind)
{
    const HandleFailureCase& c = GetParam();
    Bench bench(c.inMemory);
    TestFile& source = bench.file(BASE_NAME, patterned(FILE_BYTES));
    auto file = bench.handle(source);

    // If the action throws nothing, the result is an empty failure with code 0, which matches no
    // row, so a fault that misses its call fails the test.
    const Failure failure = failureOf([&] { c.act(bench, source, *file); });
    // Built after the action, since rows may change the source's name or the temporary name.
    const std::optional<std::string> names[] = {std::nullopt, source.name, bench.tempName()};
    EXPECT_EQ(failure, (Failure{c.code, names[static_cast<int>(c.name)]}));

    // The end of a failed run cleans up whatever the handle got that far.
    failureOf([&] { file->finish(false); });
    file->close();
    // Checked for every row, whatever the mode: no temporary file, no buffer still held and
    // nothing handed over.
    EXPECT_TRUE(bench.host.tempFilesLeft().empty());
    EXPECT_EQ(bench.host.buffersOutstanding(), 0u);
    EXPECT_TRUE(bench.host.replacements().empty());
}

INSTANTIATE_TEST_SUITE_P(DiscFileFailures, HandleFailure, ::testing::ValuesIn(HANDLE_FAILURES),
                         [](const auto& row) { return std::string(row.param.row); });

TEST(DiscFile, NothingIsAskedBeforeItIsNeededAndAReadOnlyHandleCallsNoStorage)
{
    Bench bench;
    Bytes content = patterned(FILE_BYTES);
    // One pattern read in three widths from the same offset shows the byte order: 0x12, 0x1234,
    // 0x12345678.
    pokeBytes(content, 100, "\x12\x34\x56\x78");
    TestFile& source = bench.file(BASE_NAME, content);
    auto file = bench.handle(source);
    EXPECT_TRUE(bench.host.calls().empty());

    EXPECT_FALSE(file->isAbsent());
    EXPECT_FALSE(file->isAbsent()); // asks again: nothing is cached
    EXPECT_EQ(file->readU8(100), 0x12u);
    EXPECT_EQ(file->readU16(100), 0x1234u);
    EXPECT_EQ(file->readU32(100), 0x12345678u);
    EXPECT_EQ(file->fileSize(), static_cast<int64_t>(FILE_BYTES));
    EXPECT_EQ(file->baseName(), BASE_NAME);
    // Finishing successfully without a write reports and replaces nothing, which the exact call
    // list below confirms.
    file->finish(true);
    file->close();

    // The announced size includes the terminator, hence one more than the name's length.
    const std::string size = std::to_string(source.name.size() + 1);
    // Two size queries come from isAbsent(), then one query and one fetch from the first read.
    // Later reads, fileSize() and baseName() reuse the name and add no call.
    const std::vector<std::string> expected = {
        "GetName(VTS_01_0.IFO,null,0)=" + size, "GetName(VTS_01_0.IFO,null,0)=" + size,
        "GetName(VTS_01_0.IFO,null,0)=" + size, "GetName(VTS_01_0.IFO,buffer," + size + ")=" + size};
    EXPECT_EQ(bench.host.calls(), expected);
}

TEST(DiscFile, BaseNameIsWhatFollowsTheLastSlashOrBackslash)
{
    // Both separators count on every platform, and the later one wins when they are mixed. A path
    // that ends in a separator gives an empty base name, not an error.
    const struct {
        const char* full;
        const char* base;
    } cases[] = {
        {"VIDEO_TS.IFO", "VIDEO_TS.IFO"},
        {"/media/dvd/VIDEO_TS/VTS_01_0.IFO", "VTS_01_0.IFO"},
        {"D:\\DVD\\VIDEO_TS\\VTS_01_0.BUP", "VTS_01_0.BUP"},
        {"D:\\DVD/VIDEO_TS\\VTS_02_0.IFO", "VTS_02_0.IFO"},
        {"D:\\DVD\\VIDEO_TS/VTS_03_0.IFO", "VTS_03_0.IFO"},
        {"/media/dvd/VIDEO_TS/", ""},
        {"D:\\DVD\\", ""},
    };
    Bench bench;
    TestFile& source = bench.file(BASE_NAME, patterned(2048));
    for (const auto& c : cases) {
        source.name = c.full;
        // A new handle per case is needed, because a handle keeps the name once it has fetched it.
        // No file is opened, so the paths need not exist.
        auto file = bench.handle(source);
        EXPECT_EQ(file->fullName(), c.full);
        EXPECT_EQ(file->baseName(), c.base) << c.full;
    }
}

namespace {
// Runs the copy tests once with a temporary file and once with a host buffer.
class DiscFileCopyInEachMode : public InEachStorageMode {};
} // namespace

TEST_P(DiscFileCopyInEachMode, TwoWritesMakeOneCopyOfExactlyTheFileWithBothInIt)
{
    Bench bench(inMemory());
    const Bytes original = patterned(FILE_BYTES);
    TestFile& source = bench.file(BASE_NAME, original);
    auto file = bench.handle(source);

    file->writeU32(12, 0x01020304);
    file->writeU32(2048 + 16, 0xA0B0C0D0);
    // Reads go to the file itself, never to the copy.
    EXPECT_EQ(file->readU32(12), be32At(original, 12));
    EXPECT_TRUE(file->isModified());
    file->flushCopy();
    file->finish(true);
    file->close();

    Bytes expected = original;
    poke32(expected, 12, 0x01020304);
    poke32(expected, 2048 + 16, 0xA0B0C0D0);
    ASSERT_EQ(bench.host.replacements().size(), 1u);
    const Replacement& copy = bench.host.replacements()[0];
    EXPECT_EQ(copy.file, BASE_NAME);
    EXPECT_EQ(copy.viaFile, inMemory() ? "" : bench.tempName());
    EXPECT_EQ(copy.content.size(), FILE_BYTES);
    EXPECT_EQ(copy.content, expected);
    EXPECT_EQ(readFileBytes(source.path()), original);

    // One request for the copy, for exactly the file's size.
    const std::string bytes = std::to_string(FILE_BYTES);
    const std::string nameBytes = std::to_string(bench.tempName().size() + 1);
    const std::vector<std::string> storage = inMemory()
        ? std::vector<std::string>{"GetFlags", "AllocBuffer(" + bytes + ")=0"}
        : std::vector<std::string>{"GetFlags", "MakeTempFileName(null,0," + bytes + ")=" + nameBytes,
                                   "MakeTempFileName(buffer," + nameBytes + "," + bytes + ")=0"};
    EXPECT_EQ(callsStartingWith(bench.host, {"GetFlags", "MakeTempFileName", "AllocBuffer", "FreeBuffer"}), storage);
    EXPECT_EQ(bench.host.notified(), std::vector<std::string>{"VTS_01_0.IFO=1"});
    EXPECT_EQ(bench.host.buffersHandedOver(), inMemory() ? 1 : 0);
    EXPECT_EQ(bench.host.buffersFreed(), 0);
}

TEST_P(DiscFileCopyInEachMode, AWriteReachingPastTheEndIsRefusedBeforeAnythingIsWritten)
{
    // The file has 6144 bytes. Four bytes at 6141 end at 6145, one too many. The last offset plus
    // 4 wraps to 2, so a check that simply added offset and length would let it through.
    const uint64_t refused[] = {
        FILE_BYTES - 3,                           // partly past the end
        FILE_BYTES,                               // just past it
        (uint64_t{1} << 32) + 12,                 // would wrap onto byte 12
        std::numeric_limits<uint64_t>::max() - 1, // offset + length overflows
    };
    for (uint64_t offset : refused) {
        SCOPED_TRACE(std::to_string(offset));
        // A fresh bench per offset starts the call counts and the file list at zero.
        Bench bench(inMemory());
        auto file = bench.handle(bench.file(BASE_NAME, patterned(FILE_BYTES)));
        // A refused write names the file by its base name, not by the full path that read failures
        // carry.
        EXPECT_EQ(failureOf([&] { file->writeU32(offset, 1); }), (Failure{ERR_WRITE_OUT_OF_RANGE, BASE_NAME}));
        // No copy was made, so the file has nothing to report.
        EXPECT_FALSE(file->isModified());
        EXPECT_EQ(storageCalls(bench.host), 0);
        EXPECT_TRUE(bench.host.tempFilesLeft().empty());
        // A handle without a copy stays silent on failure too, so the host hears only of files
        // that were being changed.
        file->finish(false);
        EXPECT_TRUE(bench.host.notified().empty());
    }
}

TEST_P(DiscFileCopyInEachMode, ARefusedWriteLeavesAnExistingCopyAsItWas)
{
    Bench bench(inMemory());
    const Bytes original = patterned(FILE_BYTES);
    auto file = bench.handle(bench.file(BASE_NAME, original));
    // Fills bytes 6140 to 6143, the last valid position for a 32-bit field, and creates the copy.
    file->writeU32(FILE_BYTES - 4, 0xCAFEF00D); // the last four bytes: still inside
    // Would cover 6142 to 6145: two bytes of the value already written and two beyond the end.
    // Neither part may reach the copy.
    EXPECT_EQ(failureOf([&] { file->writeU32(FILE_BYTES - 2, 1); }).code, ERR_WRITE_OUT_OF_RANGE);
    file->flushCopy(); // as the run does before it hands copies over
    file->finish(true);
    file->close();

    Bytes expected = original;
    poke32(expected, FILE_BYTES - 4, 0xCAFEF00D);
    ASSERT_EQ(bench.host.replacements().size(), 1u);
    EXPECT_EQ(bench.host.replacements()[0].content, expected); // not lengthened, not overwritten
}

TEST_P(DiscFileCopyInEachMode, FailedRunDeletesTheCopyAndGivesTheBufferBackOnce)
{
    Bench bench(inMemory());
    auto file = bench.handle(bench.file(BASE_NAME, patterned(FILE_BYTES)));
    file->writeU32(12, 1);
    // The copy exists between write and finish, so the empty list checked later is due to the
    // cleanup and not to a file that was never made.
    EXPECT_EQ(bench.host.tempFilesLeft().size(), inMemory() ? 0u : 1u);
    file->finish(false);
    file->close();
    EXPECT_EQ(bench.host.notified(), std::vector<std::string>{"VTS_01_0.IFO=0"});
    EXPECT_TRUE(bench.host.replacements().empty());
    EXPECT_TRUE(bench.host.tempFilesLeft().empty());
    // Exactly one call: close() after finish(false) must not free the buffer a second time.
    EXPECT_EQ(bench.host.count("FreeBuffer"), inMemory() ? 1 : 0);
    EXPECT_EQ(bench.host.buffersOutstanding(), 0u);
}

// A host that creates the temporary file when it names it (as GetTempFileName
// does) must not be left with it when our own open of it fails.
TEST(DiscFileCopy, TemporaryFileTheHostCreatedIsRemovedWhenOurOpenFails)
{
    Bench bench;
    auto file = bench.handle(bench.file(BASE_NAME, patterned(FILE_BYTES)));
    // Plays the host's part by creating an empty file under the name it is about to hand out.
    writeFileBytes(bench.tempName(), {});
    // Opens the source now, so the fault below strikes the open of the copy.
    file->fileSize();
    {
        CRuntimeFault fault(CrtOp::Open, 1, EACCES);
        EXPECT_EQ(failureOf([&] { file->writeU32(12, 1); }), (Failure{ERR_ACCESS_DENIED, bench.tempName()}));
    }
    file->finish(false);
    EXPECT_FALSE(fs::exists(bench.tempName()));
    // Holding a temporary name is enough for the file to be reported as failed, even though its
    // copy was never opened.
    EXPECT_EQ(bench.host.notified(), std::vector<std::string>{"VTS_01_0.IFO=0"});
}

TEST(DiscFileFlush, FlushPutsTheWholePatchedCopyIntoTheTemporaryFile)
{
    Bench bench;
    const Bytes original = patterned(FILE_BYTES);
    auto file = bench.handle(bench.file(BASE_NAME, original));
    file->writeU32(FILE_BYTES - 4, 0x11223344); // the tail sits in the stream's buffer
    file->flushCopy();
    Bytes expected = original;
    poke32(expected, FILE_BYTES - 4, 0x11223344);
    // Reads the file separately from the handle's stream, so it sees only what has left that
    // stream's buffer.
    EXPECT_EQ(readFileBytes(bench.tempName()), expected); // while our stream is still open
}

TEST(DiscFileFlush, FailedFlushOfAModifiedCopyCarriesTheTemporaryName)
{
    Bench bench;
    auto readOnly = bench.handle(bench.file("VIDEO_TS.IFO", patterned(FILE_BYTES)));
    readOnly->readU32(0);
    // Slots 1 and 2 stay empty and slot 0 has no copy; the flush has to pass over them and reach
    // slot 3.
    ploverdane::HandleList handles(4);
    handles[0] = std::move(readOnly);
    handles[3] = bench.handle(bench.file(BASE_NAME, patterned(FILE_BYTES)));
    handles[3]->writeU32(12, 1);

    // Declared after the write, so the first flush it counts belongs to flushModifiedCopies().
    CRuntimeFault fault(CrtOp::Flush, 1, ENOSPC);
    EXPECT_EQ(failureOf([&] { ploverdane::flushModifiedCopies(handles); }), (Failure{ERR_DISK_FULL, bench.tempName()}));
}

// The run flushes every copy inside its guarded block: a copy whose last bytes
// cannot reach the disk fails the run before anything is handed over.
TEST(DiscFileFlush, RunFailsWhenACopyCannotBeFlushed)
{
    TempDir dir;
    SetPlan plan;
    plan.providerId = "PLOVERDANE TEST";
    plan.titleSets = {titleSet({4})};
    // The stored start of 999 is wrong, which forces a patch in the title table and so a copy of
    // both files.
    plan.titles = std::vector<Title>{{1, 1, 999}}; // VIDEO_TS.IFO and .BUP get written
    build(plan, dir.path());
    TestHost host(dir.path());
    int32_t result = 0;
    {
        // Limited to the run, so the checks that follow work with an undisturbed runtime.
        CRuntimeFault fault(CrtOp::Flush, 1, ENOSPC);
        result = host.run();
    }
    EXPECT_EQ(result, ERR_DISK_FULL);
    LastErrorInfo info;
    MirvalenGetLastErrorInfo(&info);
    ASSERT_TRUE(info.flags & FILENAME_VALID);
    // The first copy made is the first one flushed, so the error names it.
    EXPECT_EQ(std::string(info.fileName), (host.tempDir() / "copy-1.tmp").string());
    EXPECT_TRUE(host.replacements().empty());
    EXPECT_TRUE(host.tempFilesLeft().empty());
    // Only one flush failed, yet both files are reported as failed: all the copies are written
    // before the flushing starts, and none is kept once one is lost.
    EXPECT_EQ(host.notified(), (std::vector<std::string>{"VIDEO_TS.IFO=0", "VIDEO_TS.BUP=0"}));
}

// Texts the host writes into our buffers may lack the terminator; we take the
// announced size as the limit. Under AddressSanitizer a read past the buffer
// would fail the test.
TEST(DiscFileName, NameWithoutTerminatorEndsAtTheAnnouncedSize)
{
    Bench bench;
    const Bytes content = patterned(FILE_BYTES);
    TestFile& source = bench.file(BASE_NAME, content);
    source.terminateName = false;
    const std::string path = source.name;

    // Room for exactly the name: the name itself, and the file opens.
    const int32_t exact = static_cast<int32_t>(path.size());
    // Both answers are set to the same value, since a fetch that differs from the query would fail
    // as an internal error. One byte less than usual leaves no room for a terminator.
    bench.host.answer("GetNameSize", 1, exact);
    bench.host.answer("GetNameFetch", 1, exact);
    auto exactFile = bench.handle(source);
    EXPECT_EQ(exactFile->fullName(), path);
    EXPECT_EQ(exactFile->readU32(12), be32At(content, 12));

    // One byte more, filled by the host with 'x': that byte is part of the name.
    auto longerFile = bench.handle(source);
    // The usual answer has one byte more than the path, and the unwritten terminator leaves a
    // filler there. With no zero to stop at, the name runs to the announced size.
    EXPECT_EQ(longerFile->fullName(), path + "x");
    EXPECT_EQ(failureOf([&] { longerFile->openForReading(); }), (Failure{ERR_FILE_NOT_FOUND, path + "x"}));
}

namespace {

// A storage provider that writes exactly the bytes it is told into the
// buffer, cut at the buffer's size and without adding a terminator.
class ScriptedStorage final : public WorkStorage {
public:
    // The answer to the query made with a null buffer.
    int32_t sizeAnswer = 0;
    int32_t fetchAnswer = 0;
    // May hold zero bytes or be longer than the buffer.
    std::string text;
    int32_t allocAnswer = 0;
    // When false, AllocBuffer leaves the caller's pointer untouched whatever it answers.
    bool storeBuffer = true;

    int32_t MakeTempFileName(char* buffer, int32_t bufferSize, int32_t) override
    {
        if (buffer == nullptr) return sizeAnswer;
        // The smaller of the two lengths bounds the copy, so a long text cannot overrun the
        // caller's buffer and a short one leaves the rest as the caller prepared it.
        std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), static_cast<size_t>(bufferSize)));
        return fetchAnswer;
    }
    int32_t AllocBuffer(void** buffer, int32_t) override
    {
        if (storeBuffer) *buffer = block;
        return allocAnswer;
    }
    int32_t FreeBuffer(void*) override { return 0; }

    // Lent out by AllocBuffer and part of this object, so FreeBuffer has nothing to release. Its
    // 16 bytes match the size the buffer test asks for.
    char block[16] = {};
};

} // namespace

TEST(DiscFileName, TemporaryNameIsTheHostsTextWithinTheAnnouncedSize)
{
    // A size of 6 cuts "ab.tmp-and-more" to "ab.tmp", and a zero byte ends the name earlier still.
    // The second answer matters only when negative: 99 against a size of 4 passes, unlike for
    // GetName. The explicit string lengths keep zero bytes that a plain literal would lose.
    const struct {
        const char* row;
        int32_t size;
        int32_t fetch;
        std::string text;
        Failure failure;
        std::string name;
    } cases[] = {
        {"terminated", 8, 0, std::string("copy.tmp", 8), {}, "copy.tmp"},
        {"unterminated", 6, 0, "ab.tmp-and-more", {}, "ab.tmp"},
        {"cut at the first zero", 8, 0, std::string("ab\0cdefg", 8), {}, "ab"},
        {"second answer not compared", 4, 99, "name", {}, "name"},
        {"first answer zero", 0, 0, "name", {ERR_BAD_HOST_ANSWER, std::nullopt}, ""},
        {"empty name", 4, 0, std::string(4, '\0'), {ERR_BAD_HOST_ANSWER, std::nullopt}, ""},
        {"first answer negative", -5, 0, "name", {-5, std::nullopt}, ""},
        {"second answer negative", 4, -6, "name", {-6, std::nullopt}, ""},
    };
    for (const auto& c : cases) {
        ScriptedStorage storage;
        storage.sizeAnswer = c.size;
        storage.fetchAnswer = c.fetch;
        storage.text = c.text;
        ploverdane::PatchContext context(nullptr, &storage);
        // Set by hand, because the context has no host here that could be asked for the flags.
        context.inMemoryMode = 0;
        std::string name;
        EXPECT_EQ(failureOf([&] { name = context.requestTempFileName(2048); }), c.failure) << c.row;
        // When the request throws, nothing is assigned, so the name must still be empty.
        EXPECT_EQ(name, c.name) << c.row;
    }
}

TEST(DiscFileName, BufferMustBeStoredWhenTheHostAnswersSuccess)
{
    // Any answer of 0 or more counts as success, but only together with a stored buffer. A
    // negative answer is passed on as the error code.
    const struct {
        const char* row;
        int32_t answer;
        bool store;
        Failure failure;
    } cases[] = {
        {"stored", 0, true, {}},
        {"stored, positive answer", 5, true, {}},
        {"success without a buffer", 0, false, {ERR_BAD_HOST_ANSWER, std::nullopt}},
        {"negative", -3, false, {-3, std::nullopt}},
    };
    for (const auto& c : cases) {
        ScriptedStorage storage;
        storage.allocAnswer = c.answer;
        storage.storeBuffer = c.store;
        ploverdane::PatchContext context(nullptr, &storage);
        context.inMemoryMode = 1;
        void* buffer = nullptr;
        EXPECT_EQ(failureOf([&] { buffer = context.acquireBuffer(16); }), c.failure) << c.row;
        // Success must return the very block the provider stored; after a failure the pointer
        // keeps its initial null.
        EXPECT_EQ(buffer, c.failure.code == 0 ? storage.block : nullptr) << c.row;
    }
}

INSTANTIATE_TEST_SUITE_P(EachStorageMode, DiscFileCopyInEachMode, eachStorageMode(), modeOnly);
