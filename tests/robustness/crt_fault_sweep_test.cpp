// Every C runtime file operation of a run, failed once at each place it is
// made, through the library's replaceable table of operations: the run ends
// with the code of the error number, carries the file name that belongs to
// the operation, and leaves nothing behind. Closing and deleting are only
// done once the run's status is final, so their failures change nothing.
#include <gtest/gtest.h>

#include <cerrno>

#include "engine/pass_fixtures.h"
#include "files/c_runtime.h"
#include "robustness/leftovers.h"

using namespace ploverdane_test;
using ploverdane::realCRuntime;
namespace fs = std::filesystem;

namespace {

enum class Op { Open, Seek, Tell, Read, Write, Flush, Close, Remove };
const Op EVERY_OP[] = {Op::Open, Op::Seek, Op::Tell, Op::Read, Op::Write, Op::Flush, Op::Close, Op::Remove};

const char* nameOf(Op op)
{
    static const char* const NAMES[] = {"open", "seek", "tell", "read", "write", "flush", "close", "remove"};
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
    std::string file;     // the name the stream was opened with, or removed
    bool onCopy = false;  // the stream of a temporary copy ("w+b")
    int whence = SEEK_SET;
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
        const int nth = ++counts[op];
        for (const Fault& fault : faults)
            if (fault.op == op && fault.nth == nth) {
                errno = fault.errorNumber;
                return true;
            }
        return false;
    }
    TracedCall& traced(Op op, std::FILE* stream)
    {
        auto it = openStreams.find(stream);
        if (it == openStreams.end()) misuse.push_back(std::string(nameOf(op)) + " on a stream not open");
        trace.push_back({op, it != openStreams.end() ? it->second.first : "", it != openStreams.end() && it->second.second});
        return trace.back();
    }
};

Recorder* recorder = nullptr;

std::FILE* faultyOpen(const char* name, const char* mode)
{
    const bool copy = std::string(mode) == "w+b";
    recorder->trace.push_back({Op::Open, name, copy});
    if (recorder->failsNow(Op::Open)) return nullptr;
    std::FILE* stream = realCRuntime.open(name, mode);
    if (stream != nullptr) recorder->openStreams[stream] = {name, copy};
    return stream;
}

int faultySeek(std::FILE* stream, int64_t offset, int whence)
{
    recorder->traced(Op::Seek, stream).whence = whence;
    if (recorder->failsNow(Op::Seek)) return -1;
    return realCRuntime.seek(stream, offset, whence);
}

int64_t faultyTell(std::FILE* stream)
{
    recorder->traced(Op::Tell, stream);
    if (recorder->failsNow(Op::Tell)) return -1;
    return realCRuntime.tell(stream);
}

// A failing read or write moves half of what was asked: a short transfer.
std::size_t faultyRead(void* data, std::size_t size, std::size_t count, std::FILE* stream)
{
    recorder->traced(Op::Read, stream).length = size * count;
    if (recorder->failsNow(Op::Read)) return realCRuntime.read(data, size, count / 2, stream);
    return realCRuntime.read(data, size, count, stream);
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
    recorder->trace.push_back({Op::Remove, name});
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
        ploverdane::cRuntime = {faultyOpen,  faultySeek,  faultyTell,  faultyRead,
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
    {EIO, -16},    {EACCES, -10}, {ENOSPC, -15}, {EMFILE, -13}, {ENOENT, -14}, {EBADF, -11},
    {EPERM, -10},  {EDEADLK, -12}, {ENFILE, -14}, {EINVAL, -16}, {ENOMEM, -17}, {0, -17},
};
const ErrnoCode& errnoFor(int nth) { return ERRNO_CODES[static_cast<size_t>(nth) % std::size(ERRNO_CODES)]; }

// Whole-file copies read and write in chunks; the pass reads fields of at
// most 32 bytes (the provider ID).
constexpr std::size_t LARGEST_FIELD_BYTES = 32;

// The name a failure of the nth call of op carries, worked out from the
// trace of a run in which nothing failed: the set's file by its full name
// when it is opened or a field is read from it; nothing when it is measured
// or read whole into its copy; the copy by its temporary name for every
// operation on the copy.
std::string expectedName(const std::vector<TracedCall>& trace, Op op, int nth)
{
    int seen = 0;
    size_t at = 0;
    for (; at < trace.size(); ++at)
        if (trace[at].op == op && ++seen == nth) break;
    const TracedCall& call = trace.at(at);
    auto sameStream = [&](const TracedCall& other) { return other.file == call.file && other.onCopy == call.onCopy; };
    switch (op) {
    case Op::Open:
    case Op::Flush:
        return call.file;
    case Op::Tell:
        return ""; // measuring
    case Op::Seek:
        if (call.whence == SEEK_END) return ""; // measuring
        if (call.onCopy) return call.file; // filling the copy or patching it
        for (size_t i = at + 1; i < trace.size(); ++i)
            if (trace[i].op == Op::Read && sameStream(trace[i]))
                return trace[i].length > LARGEST_FIELD_BYTES ? "" : call.file; // copying, or reading a field
        return call.file;
    case Op::Read:
        return call.length > LARGEST_FIELD_BYTES ? "" : call.file;
    case Op::Write:
        return call.file; // only ever the copy
    default:
        return "";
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

    int swept = 0;
    for (Op op : EVERY_OP) {
        const int calls = baseline->state.counts.count(op) ? baseline->state.counts.at(op) : 0;
        RecordProperty(nameOf(op), calls);
        for (int nth = 1; nth <= calls; ++nth, ++swept) {
            const ErrnoCode& failure = errnoFor(nth);
            SCOPED_TRACE(std::string(nameOf(op)) + " #" + std::to_string(nth) + " fails with errno " +
                         std::to_string(failure.errorNumber));
            const auto run = runWith({{op, nth, failure.errorNumber}});
            if (op == Op::Close) { // after the status is final: the same result
                EXPECT_EQ(run->outcome.result, 0);
                EXPECT_EQ(handedOver(run->host), copies);
                continue;
            }
            expectFailedCleanly(*run, failure.code, expectedName(baseline->state.trace, op, nth));
        }
    }
    RecordProperty("operationsSwept", swept);
    // A successful run deletes nothing; the next test fails the deletions.
    EXPECT_EQ(baseline->state.counts.count(Op::Remove), 0u);
    EXPECT_EQ(baseline->state.counts.count(Op::Write) != 0, !inMemory_) << "copies are written in temporary-file mode";
    EXPECT_GT(swept, 0);
}

// Temporary files exist in temporary-file mode only.
TEST_F(CrtFaultSweep, FailingCloseOrRemoveAfterAFailedRunKeepsItsCode)
{
    // The last flush fails, so every copy made is closed and deleted; each
    // close and each deletion may fail in turn.
    const auto baseline = runWith({});
    const int flushes = baseline->state.counts.at(Op::Flush);
    const Fault lastFlush{Op::Flush, flushes, ENOSPC};
    const std::string flushedCopy = expectedName(baseline->state.trace, Op::Flush, flushes);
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
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "MemoryBuffers" : "TemporaryFiles";
                         });
