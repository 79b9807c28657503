// Every C runtime file operation of a run, failed once at each place it is
// made, through the library's replaceable table of operations: the run ends
// with the code of the error number, carries the file name that belongs to
// the operation, and leaves nothing behind. A failure of the sector cache's
// own measuring or reading is no failure of the run: the bytes are then read
// exactly, so each of those reads is failed in turn as well. Closing and
// deleting are only done once the run's status is final, so their failures
// change nothing.
#include <cerrno>
#include <set>

#include <gtest/gtest.h>

#include "engine/pass_fixtures.h"
#include "files/c_runtime.h"
#include "support/leftovers.h"

using namespace ploverdane_test;
using ploverdane::realCRuntime;
namespace fs = std::filesystem;

namespace {

enum class Op {
    Open,
    Seek,
    Size,
    ReadAt,
    Write,
    Flush,
    Close,
    Remove
};
const Op EVERY_OP[] = {Op::Open, Op::Seek, Op::Size, Op::ReadAt, Op::Write, Op::Flush, Op::Close, Op::Remove};

const char* nameOf(Op op)
{
    static const char* const NAMES[] = {"open", "seek", "size", "readAt", "write", "flush", "close", "remove"};
    return NAMES[static_cast<int>(op)];
}

struct Fault {
    Op op;
    int nth;
    int errorNumber;
};

// One call as the library made it.
struct TracedCall {
    Op op;
    std::string file;    // the name the stream was opened with, or removed
    bool onCopy = false; // the stream of a temporary copy ("w+b")
    int nth = 0;         // 1-based among the calls of op
    uint64_t offset = 0; // readAt
    std::size_t length = 0;
};

// The state behind the replacement table; one run at a time.
struct Recorder {
    std::vector<Fault> faults;
    std::map<Op, int> counts;
    std::vector<TracedCall> trace;
    std::map<std::FILE*, std::pair<std::string, bool>> openStreams; // name, is a copy
    std::vector<std::string> misuse;

    // Counts the call; true (with errno set) when it is to fail.
    bool failsNow(Op op)
    {
        const int nth = counts[op];
        for (const Fault& fault : faults)
            if (fault.op == op && fault.nth == nth) {
                errno = fault.errorNumber;
                return true;
            }
        return false;
    }
    TracedCall& record(Op op, const std::string& file, bool copy)
    {
        trace.push_back({op, file, copy, ++counts[op]});
        return trace.back();
    }
    TracedCall& traced(Op op, std::FILE* stream)
    {
        auto it = openStreams.find(stream);
        if (it == openStreams.end()) misuse.push_back(std::string(nameOf(op)) + " on a stream not open");
        const bool known = it != openStreams.end();
        return record(op, known ? it->second.first : "", known && it->second.second);
    }
};

Recorder* recorder = nullptr;

std::FILE* faultyOpen(const char* name, const char* mode)
{
    const bool copy = std::string(mode) == "w+b";
    recorder->record(Op::Open, name, copy);
    if (recorder->failsNow(Op::Open)) return nullptr;
    std::FILE* stream = realCRuntime.open(name, mode);
    if (stream != nullptr) recorder->openStreams[stream] = {name, copy};
    return stream;
}

int faultySeek(std::FILE* stream, int64_t offset, int whence)
{
    recorder->traced(Op::Seek, stream);
    if (recorder->failsNow(Op::Seek)) return -1;
    return realCRuntime.seek(stream, offset, whence);
}

int64_t faultySize(std::FILE* stream)
{
    recorder->traced(Op::Size, stream);
    if (recorder->failsNow(Op::Size)) return -1;
    return realCRuntime.size(stream);
}

// A failing read or write moves half of what was asked: a short transfer.
std::size_t faultyReadAt(std::FILE* stream, void* data, std::size_t length, int64_t offset)
{
    TracedCall& call = recorder->traced(Op::ReadAt, stream);
    call.offset = static_cast<uint64_t>(offset);
    call.length = length;
    if (recorder->failsNow(Op::ReadAt)) return realCRuntime.readAt(stream, data, length / 2, offset);
    return realCRuntime.readAt(stream, data, length, offset);
}

std::size_t faultyWrite(const void* data, std::size_t size, std::size_t count, std::FILE* stream)
{
    recorder->traced(Op::Write, stream).length = size * count;
    if (recorder->failsNow(Op::Write)) return realCRuntime.write(data, size, count / 2, stream);
    return realCRuntime.write(data, size, count, stream);
}

int faultyFlush(std::FILE* stream)
{
    recorder->traced(Op::Flush, stream);
    if (recorder->failsNow(Op::Flush)) return EOF;
    return realCRuntime.flush(stream);
}

// Like the real fclose, a failing one still releases the stream.
int faultyClose(std::FILE* stream)
{
    recorder->traced(Op::Close, stream);
    recorder->openStreams.erase(stream);
    const bool fails = recorder->failsNow(Op::Close);
    const int result = realCRuntime.close(stream);
    return fails ? EOF : result;
}

int faultyRemove(const char* name)
{
    recorder->record(Op::Remove, name, false);
    if (recorder->failsNow(Op::Remove)) return -1;
    return realCRuntime.remove(name);
}

// Installs the faulty table for its lifetime.
class FaultyRuntime {
public:
    explicit FaultyRuntime(std::vector<Fault> faults)
    {
        state_.faults = std::move(faults);
        recorder = &state_;
        ploverdane::cRuntime = {faultyOpen,  faultySeek,  faultySize,  faultyReadAt,
                                faultyWrite, faultyFlush, faultyClose, faultyRemove};
    }
    ~FaultyRuntime()
    {
        ploverdane::cRuntime = realCRuntime;
        recorder = nullptr;
    }
    FaultyRuntime(const FaultyRuntime&) = delete;
    FaultyRuntime& operator=(const FaultyRuntime&) = delete;
    const Recorder& state() const { return state_; }

private:
    Recorder state_;
};

// The error numbers handed out in turn, with the code each must become.
struct ErrnoCode {
    int errorNumber;
    int32_t code;
};
const ErrnoCode ERRNO_CODES[] = {
    {EIO, -16},   {EACCES, -10},  {ENOSPC, -15}, {EMFILE, -13}, {ENOENT, -14}, {EBADF, -11},
    {EPERM, -10}, {EDEADLK, -12}, {ENFILE, -14}, {EINVAL, -16}, {ENOMEM, -17}, {0, -17},
};
const ErrnoCode& errnoFor(int nth) { return ERRNO_CODES[static_cast<size_t>(nth) % std::size(ERRNO_CODES)]; }

// The pass reads fields of at most 32 bytes (the provider ID); an exact
// read of more is a chunk of a copy.
constexpr std::size_t LARGEST_FIELD_BYTES = 32;

const TracedCall& callAt(const std::vector<TracedCall>& trace, Op op, int nth)
{
    for (const TracedCall& call : trace)
        if (call.op == op && call.nth == nth) return call;
    throw std::out_of_range(std::string("no ") + nameOf(op) + " #" + std::to_string(nth));
}

// Whether the call is the sector cache's: its measuring of a file, which a
// load of the same file follows straight away, or that load. Failing them
// only makes the file's reads exact.
bool isCacheCall(const std::vector<TracedCall>& trace, const TracedCall& call)
{
    if (call.op == Op::ReadAt) return true; // a run that fails nothing reads through the cache alone
    if (call.op != Op::Size) return false;
    for (size_t i = 0; i + 1 < trace.size(); ++i)
        if (&trace[i] == &call) {
            const TracedCall& next = trace[i + 1];
            return next.op == Op::ReadAt && next.file == call.file && !next.onCopy;
        }
    return false;
}

// The name a failure of the call carries: the set's file by its full name
// when it is opened or a field is read from it exactly; nothing when it is
// measured or read whole into its copy; the copy by its temporary name for
// every operation on the copy.
std::string expectedName(const TracedCall& call)
{
    switch (call.op) {
    case Op::Open:
    case Op::Seek:
    case Op::Write:
    case Op::Flush: return call.file;
    case Op::ReadAt: return call.length > LARGEST_FIELD_BYTES ? "" : call.file;
    default: return "";
    }
}

class CrtFaultSweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        build(staleThreeTitleSets(), dir_.path());
        before_ = snapshotFolder(dir_.path());
    }

    struct Run {
        Run(const fs::path& dir, const HostOptions& options) : host(dir, options) {}
        TestHost host;
        RunOutcome outcome;
        Recorder state;
    };
    std::unique_ptr<Run> runWith(std::vector<Fault> faults)
    {
        // One temporary folder, emptied first: the copies of every run get
        // the names the trace of the first run shows.
        for (const auto& entry : fs::directory_iterator(temps_.path())) fs::remove(entry.path());
        HostOptions options;
        options.inMemory = inMemory_;
        options.tempDir = temps_.path();
        auto run = std::make_unique<Run>(dir_.path(), options);
        {
            FaultyRuntime runtime(std::move(faults));
            run->outcome = runOn(run->host);
            run->state = runtime.state();
        }
        EXPECT_TRUE(run->state.openStreams.empty()) << "a stream was never closed";
        EXPECT_TRUE(run->state.misuse.empty()) << run->state.misuse.front();
        return run;
    }

    static void expectSameAsBaseline(const Run& run, const Run& baseline)
    {
        EXPECT_EQ(run.outcome.result, 0);
        EXPECT_EQ(run.outcome.log, baseline.outcome.log);
        EXPECT_EQ(handedOver(run.host), handedOver(baseline.host));
        EXPECT_EQ(run.host.calls(), baseline.host.calls());
    }

    // After the cache's call failed, the file's bytes are read exactly: the
    // file's measuring and each of those reads, failed in turn, end the run
    // like any other failure of that kind.
    int sweepExactReads(const Run& degraded, const Fault& cacheFault, const std::string& file)
    {
        int swept = 0;
        bool afterFault = false;
        for (const TracedCall& call : degraded.state.trace) {
            if (call.op == cacheFault.op && call.nth == cacheFault.nth) afterFault = true;
            if (!afterFault || call.file != file || call.onCopy) continue;
            if (call.op != Op::ReadAt && call.op != Op::Size) continue;
            if (call.op == cacheFault.op && call.nth == cacheFault.nth) continue;
            const ErrnoCode& failure = errnoFor(call.nth + 5);
            SCOPED_TRACE(std::string("then ") + nameOf(call.op) + " #" + std::to_string(call.nth) + " at " +
                         std::to_string(call.offset) + "+" + std::to_string(call.length));
            const auto run = runWith({cacheFault, {call.op, call.nth, failure.errorNumber}});
            expectFailedCleanly(*run, failure.code, expectedName(call));
            ++swept;
        }
        return swept;
    }

    void expectFailedCleanly(const Run& run, int32_t code, const std::string& fileName)
    {
        EXPECT_EQ(run.outcome.result, code);
        EXPECT_EQ(recordedName(run.outcome.info), fileName);
        EXPECT_TRUE(logEndsWithResult(run.outcome.log, code));
        EXPECT_TRUE(leftNothingBehind(run.host, before_, dir_.path()));
    }

    static std::vector<std::pair<std::string, std::vector<unsigned char>>> handedOver(const TestHost& host)
    {
        std::vector<std::pair<std::string, std::vector<unsigned char>>> copies;
        for (const Replacement& r : host.replacements()) copies.emplace_back(r.file, r.content);
        return copies;
    }

    bool inMemory_ = false;
    TempDir dir_;
    TempDir temps_;
    std::map<std::string, std::string> before_;
};

class CrtFaultSweepInEachMode : public CrtFaultSweep, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        inMemory_ = GetParam();
        CrtFaultSweep::SetUp();
    }
};

} // namespace

TEST_P(CrtFaultSweepInEachMode, EveryFileOperationFailedAtEveryPositionEndsTheRunCleanly)
{
    const auto baseline = runWith({});
    ASSERT_EQ(baseline->outcome.result, 0) << baseline->outcome.log;
    const auto copies = handedOver(baseline->host);
    ASSERT_FALSE(copies.empty());
    const std::vector<TracedCall>& trace = baseline->state.trace;

    int swept = 0;
    int absorbed = 0;
    int exactSwept = 0;
    for (Op op : EVERY_OP) {
        const int calls = baseline->state.counts.count(op) ? baseline->state.counts.at(op) : 0;
        RecordProperty(nameOf(op), calls);
        for (int nth = 1; nth <= calls; ++nth, ++swept) {
            const ErrnoCode& failure = errnoFor(nth);
            const TracedCall& call = callAt(trace, op, nth);
            SCOPED_TRACE(std::string(nameOf(op)) + " #" + std::to_string(nth) + " (" + call.file +
                         ") fails with errno " + std::to_string(failure.errorNumber));
            const auto run = runWith({{op, nth, failure.errorNumber}});
            if (op == Op::Close) { // after the status is final: the same result
                EXPECT_EQ(run->outcome.result, 0);
                EXPECT_EQ(handedOver(run->host), copies);
                continue;
            }
            if (isCacheCall(trace, call)) {
                ++absorbed;
                expectSameAsBaseline(*run, *baseline);
                exactSwept += sweepExactReads(*run, {op, nth, failure.errorNumber}, call.file);
                continue;
            }
            expectFailedCleanly(*run, failure.code, expectedName(call));
        }
    }
    RecordProperty("operationsSwept", swept);
    RecordProperty("exactReadsSwept", exactSwept);
    // A successful run deletes nothing; the next test fails the deletions.
    EXPECT_EQ(baseline->state.counts.count(Op::Remove), 0u);
    EXPECT_EQ(baseline->state.counts.count(Op::Write) != 0, !inMemory_) << "copies are written in temporary-file mode";
    EXPECT_GT(absorbed, 0);
    EXPECT_GT(exactSwept, absorbed);
    EXPECT_GT(swept, absorbed);
}

// A run that fails nothing reads each sector of an IFO or BUP file once: an
// IFO whole at its first read, a BUP from its start as far as its fields
// go and the rest when its copy is made. It never positions or reads a
// stream of the set otherwise; a VOB file is opened, measured and closed.
TEST_P(CrtFaultSweepInEachMode, EverySectorOfTheSetIsReadOnceAndEveryVobOnlyMeasured)
{
    const auto baseline = runWith({});
    ASSERT_EQ(baseline->outcome.result, 0);
    std::map<std::string, std::vector<Op>> opsByFile;
    std::map<std::string, std::vector<std::pair<uint64_t, std::size_t>>> readsByFile;
    for (const TracedCall& call : baseline->state.trace) {
        if (call.onCopy || call.op == Op::Remove) continue;
        std::vector<Op>& ops = opsByFile[call.file];
        if (call.op != Op::ReadAt || ops.empty() || ops.back() != Op::ReadAt) ops.push_back(call.op); // reads as one
        if (call.op == Op::ReadAt) readsByFile[call.file].emplace_back(call.offset, call.length);
    }
    const std::vector<Op> measuredOnly = {Op::Open, Op::Size, Op::Close};
    const std::vector<Op> read = {Op::Open, Op::Size, Op::ReadAt, Op::Close};
    int infoFiles = 0;
    int bupsReadInPieces = 0;
    for (const auto& [file, ops] : opsByFile) {
        SCOPED_TRACE(file);
        const std::string extension = fs::path(file).extension().string();
        if (extension == ".VOB") {
            EXPECT_EQ(ops, measuredOnly);
            continue;
        }
        ++infoFiles;
        EXPECT_EQ(ops, read);
        const auto& reads = readsByFile[file];
        uint64_t next = 0;
        for (const auto& [offset, length] : reads) {
            EXPECT_EQ(offset, next) << "read again, or out of order";
            EXPECT_EQ(offset % 2048, 0u);
            next = offset + length;
        }
        EXPECT_EQ(next, fs::file_size(file));
        if (extension == ".IFO") {
            EXPECT_EQ(reads.size(), 1u);
        }
        if (extension == ".BUP" && reads.size() > 1) ++bupsReadInPieces;
    }
    EXPECT_EQ(infoFiles, 8); // VMG and three title sets, IFO and BUP each
    EXPECT_EQ(bupsReadInPieces, 4) << "every BUP of this set is longer than its fields reach";
}

// Temporary files exist in temporary-file mode only.
TEST_F(CrtFaultSweep, FailingCloseOrRemoveAfterAFailedRunKeepsItsCode)
{
    // The last flush fails, so every copy made is closed and deleted; each
    // close and each deletion may fail in turn.
    const auto baseline = runWith({});
    const int flushes = baseline->state.counts.at(Op::Flush);
    const Fault lastFlush{Op::Flush, flushes, ENOSPC};
    const std::string flushedCopy = expectedName(callAt(baseline->state.trace, Op::Flush, flushes));
    const auto reference = runWith({lastFlush});
    expectFailedCleanly(*reference, ERR_DISK_FULL, flushedCopy);
    const int removes = reference->state.counts.at(Op::Remove);
    const int closes = reference->state.counts.at(Op::Close);
    ASSERT_EQ(removes, flushes) << "every copy made is deleted";

    for (int nth = 1; nth <= closes; ++nth) {
        SCOPED_TRACE("close #" + std::to_string(nth) + " fails");
        const auto run = runWith({lastFlush, {Op::Close, nth, EIO}});
        expectFailedCleanly(*run, ERR_DISK_FULL, flushedCopy);
    }
    for (int nth = 1; nth <= removes; ++nth) {
        SCOPED_TRACE("remove #" + std::to_string(nth) + " fails");
        const auto run = runWith({lastFlush, {Op::Remove, nth, EACCES}});
        EXPECT_EQ(run->outcome.result, ERR_DISK_FULL);
        EXPECT_EQ(recordedName(run->outcome.info), flushedCopy);
        EXPECT_TRUE(logEndsWithResult(run->outcome.log, ERR_DISK_FULL));
        // Only the copy that could not be deleted stays; the rest go.
        EXPECT_EQ(run->host.tempFilesLeft().size(), 1u);
        EXPECT_EQ(run->state.counts.at(Op::Remove), removes);
        EXPECT_TRUE(run->host.replacements().empty());
        EXPECT_EQ(snapshotFolder(dir_.path()), before_);
    }
}

INSTANTIATE_TEST_SUITE_P(EachStorageMode, CrtFaultSweepInEachMode, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                             return mode.param ? "MemoryBuffers" : "TemporaryFiles";
                         });
