// Every host answer that has a result, failed once at each place a run asks
// for it: the run ends with exactly the code that answer calls for, and a
// failed run leaves the set, the temporary folder and the buffers as they
// were.
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "engine/pass_fixtures.h"
#include "support/leftovers.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

// One call of the run that a host could fail, read from the call record.
struct CallPosition {
    std::string operation; // as TestHost::answer() names it
    int nth;               // 1-based among the calls of that operation
    std::string file;      // the FileSource's label, for GetName
    bool presenceTest;     // GetName's first question for an IFO or BUP
    int32_t honestAnswer;
};

struct Injection {
    int32_t value;
    bool withoutBuffer = false; // AllocBuffer: success, but no buffer stored
};

struct Expectation {
    int32_t code;
    std::string fileName;
};

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

int32_t answerIn(const std::string& call) { return std::stoi(call.substr(call.rfind('=') + 1)); }

bool isInfoFile(const std::string& label)
{
    return label.size() > 4 && (label.substr(label.size() - 4) == ".IFO" || label.substr(label.size() - 4) == ".BUP");
}

std::vector<CallPosition> callPositions(const std::vector<std::string>& record)
{
    std::vector<CallPosition> positions;
    std::map<std::string, int> counts;
    std::set<std::string> askedOnce; // files whose presence was tested
    auto add = [&](const std::string& operation, const std::string& file, bool presence, const std::string& call) {
        positions.push_back({operation, ++counts[operation], file, presence, answerIn(call)});
    };
    for (const std::string& call : record) {
        if (startsWith(call, "GetName(")) {
            const std::string file = call.substr(8, call.find(',') - 8);
            if (call.find(",null,") == std::string::npos) {
                add("GetNameFetch", file, false, call);
                continue;
            }
            const bool presence = isInfoFile(file) && askedOnce.insert(file).second;
            add("GetNameSize", file, presence, call);
        } else if (startsWith(call, "MakeTempFileName(null")) {
            add("MakeTempFileNameSize", "", false, call);
        } else if (startsWith(call, "MakeTempFileName(buffer")) {
            add("MakeTempFileNameFetch", "", false, call);
        } else if (startsWith(call, "AllocBuffer(")) {
            add("AllocBuffer", "", false, call);
        } else if (startsWith(call, "FreeBuffer=")) {
            add("FreeBuffer", "", false, call);
        }
    }
    return positions;
}

// A negative value of our own for each position, so a code that comes from
// the wrong call shows.
int32_t hostCode(const CallPosition& at) { return -1000 - 10 * at.nth - static_cast<int32_t>(at.operation.size()); }

std::vector<Injection> injectionsFor(const CallPosition& at)
{
    if (at.operation == "GetNameSize") return {{hostCode(at)}, {0}};
    if (at.operation == "GetNameFetch") return {{hostCode(at)}, {0}, {at.honestAnswer + 1}, {at.honestAnswer - 1}};
    if (at.operation == "MakeTempFileNameSize") return {{hostCode(at)}, {0}};
    if (at.operation == "AllocBuffer") return {{hostCode(at)}, {0, true}};
    return {{hostCode(at)}};
}

// None: the run goes on as if the host had answered honestly.
std::optional<Expectation> expectedFor(const CallPosition& at, const Injection& injection)
{
    const int32_t value = injection.value;
    if (at.operation == "GetNameSize" && at.presenceTest) {
        if (value < 0) return std::nullopt; // a negative presence answer counts as present
        return Expectation{ERR_FILE_MISSING, at.file};
    }
    if (at.operation == "GetNameSize") return Expectation{value < 0 ? value : ERR_EMPTY_FILE_NAME, ""};
    if (at.operation == "GetNameFetch") return Expectation{ERR_INTERNAL, ""}; // not the size first given
    if (injection.withoutBuffer || (at.operation == "MakeTempFileNameSize" && value == 0))
        return Expectation{ERR_BAD_HOST_ANSWER, ""};
    return Expectation{value, ""};
}

std::string describe(const CallPosition& at, const Injection& injection)
{
    return at.operation + " #" + std::to_string(at.nth) + (at.file.empty() ? "" : " (" + at.file + ")") +
        (at.presenceTest ? " presence test" : "") + " answers " +
        (injection.withoutBuffer ? "success without a buffer" : std::to_string(injection.value));
}

std::vector<std::pair<std::string, std::vector<unsigned char>>> handedOver(const TestHost& host)
{
    std::vector<std::pair<std::string, std::vector<unsigned char>>> copies;
    for (const Replacement& replacement : host.replacements())
        copies.emplace_back(replacement.file, replacement.content);
    return copies;
}

class HostFaultSweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_ = build(staleThreeTitleSets(), dir_.path());
        before_ = snapshotFolder(dir_.path());
    }

    // A run whose host answers as told, with a temporary folder of its own.
    struct Run {
        Run(const fs::path& dir, HostOptions options) : host(dir, withTempDir(std::move(options), temps)) {}
        static HostOptions withTempDir(HostOptions options, const TempDir& temps)
        {
            options.tempDir = temps.path();
            return options;
        }
        TempDir temps;
        TestHost host;
        RunOutcome outcome;
    };
    std::unique_ptr<Run> runWith(const std::vector<std::pair<CallPosition, Injection>>& faults)
    {
        HostOptions options;
        options.inMemory = inMemory_;
        auto run = std::make_unique<Run>(dir_.path(), options);
        for (const auto& [at, injection] : faults) {
            if (injection.withoutBuffer) run->host.allocWithoutBuffer(at.nth);
            else run->host.answer(at.operation, at.nth, injection.value);
        }
        run->outcome = runOn(run->host);
        return run;
    }

    void expectFailedCleanly(const Run& run, const Expectation& expected)
    {
        EXPECT_EQ(run.outcome.result, expected.code);
        EXPECT_EQ(run.outcome.info.errorCode, expected.code);
        EXPECT_EQ(recordedName(run.outcome.info), expected.fileName);
        EXPECT_TRUE(logEndsWithResult(run.outcome.log, expected.code));
        if (!expected.fileName.empty()) {
            EXPECT_NE(run.outcome.log.find("  filename: " + expected.fileName + "\n"), std::string::npos);
        }
        EXPECT_TRUE(leftNothingBehind(run.host, before_, dir_.path()));
    }

    bool inMemory_ = false;
    TempDir dir_;
    BuiltSet set_;
    std::map<std::string, std::string> before_;
};

class HostFaultSweepInEachMode : public HostFaultSweep, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        inMemory_ = GetParam();
        HostFaultSweep::SetUp();
    }
};

// Buffers exist in memory mode only.
class HostFaultSweepInMemory : public HostFaultSweep {
protected:
    void SetUp() override
    {
        inMemory_ = true;
        HostFaultSweep::SetUp();
    }
};

} // namespace

TEST_P(HostFaultSweepInEachMode, EveryAnswerFailedAtEveryPositionEndsTheRunCleanly)
{
    const auto baseline = runWith({});
    ASSERT_EQ(baseline->outcome.result, 0) << baseline->outcome.log;
    const auto copies = handedOver(baseline->host);
    ASSERT_EQ(copies.size(), set_.infoFiles().size()) << "the sweep's set changes every IFO and BUP file";

    const std::vector<CallPosition> positions = callPositions(baseline->host.calls());
    std::set<std::string> namesFailed;
    int faultyRuns = 0;
    for (const CallPosition& at : positions) {
        for (const Injection& injection : injectionsFor(at)) {
            SCOPED_TRACE(describe(at, injection));
            ++faultyRuns;
            const auto run = runWith({{at, injection}});
            ASSERT_GE(run->host.count(at.operation), at.nth) << "the run no longer reaches this call";
            const std::optional<Expectation> expected = expectedFor(at, injection);
            if (!expected) {
                EXPECT_EQ(run->outcome.result, 0) << run->outcome.log;
                EXPECT_EQ(handedOver(run->host), copies);
                continue;
            }
            expectFailedCleanly(*run, *expected);
            if (at.operation == "GetNameFetch") namesFailed.insert(at.file);
        }
    }
    RecordProperty("callPositions", static_cast<int>(positions.size()));
    RecordProperty("faultyRuns", faultyRuns);
    // Every file of the set had its name fetch failed once: IFO, BUP and VOB.
    std::set<std::string> everyFile;
    for (const auto& [name, content] : before_) everyFile.insert(name);
    EXPECT_EQ(namesFailed, everyFile);
    const std::string storageCall = inMemory_ ? "AllocBuffer" : "MakeTempFileNameSize";
    EXPECT_EQ(baseline->host.count(storageCall), static_cast<int>(copies.size()));
}

// The answers of ReplaceWithFile and ReplaceWithBuffer are ignored: a host
// that fails every one still gets every copy, and keeps each temporary file.
TEST_P(HostFaultSweepInEachMode, FailedReplaceAnswersChangeNothing)
{
    const auto baseline = runWith({});
    ASSERT_EQ(baseline->outcome.result, 0) << baseline->outcome.log;
    const std::string operation = inMemory_ ? "ReplaceWithBuffer" : "ReplaceWithFile";
    const int replacements = baseline->host.count(operation);
    ASSERT_EQ(replacements, static_cast<int>(set_.infoFiles().size()));

    std::vector<std::pair<CallPosition, Injection>> faults;
    for (int nth = 1; nth <= replacements; ++nth) faults.push_back({{operation, nth, "", false, 0}, {-600 - nth}});
    const auto run = runWith(faults);
    EXPECT_EQ(run->outcome.result, 0) << run->outcome.log;
    EXPECT_TRUE(logEndsWithResult(run->outcome.log, 0));
    EXPECT_EQ(run->host.count(operation), replacements);
    EXPECT_EQ(handedOver(run->host), handedOver(baseline->host));
    for (const Replacement& replacement : run->host.replacements()) {
        if (!replacement.viaFile.empty()) {
            EXPECT_TRUE(fs::exists(replacement.viaFile)) << replacement.file << ": the host's copy was removed";
        }
    }
}

TEST_F(HostFaultSweepInMemory, FailingFreeBufferAfterAFailedRunKeepsItsCodeAndFreesTheRest)
{
    // The last AllocBuffer fails: every earlier buffer goes back through
    // FreeBuffer, and each of those answers may fail in turn.
    const auto baseline = runWith({});
    ASSERT_EQ(baseline->outcome.result, 0);
    const int buffers = baseline->host.count("AllocBuffer");
    const CallPosition lastAlloc{"AllocBuffer", buffers, "", false, 0};
    const Injection allocFails{-501};
    const auto reference = runWith({{lastAlloc, allocFails}});
    expectFailedCleanly(*reference, {-501, ""});
    const std::vector<CallPosition> frees = [&] {
        std::vector<CallPosition> found;
        for (const CallPosition& at : callPositions(reference->host.calls()))
            if (at.operation == "FreeBuffer") found.push_back(at);
        return found;
    }();
    ASSERT_EQ(frees.size(), static_cast<size_t>(buffers - 1));

    for (const CallPosition& at : frees) {
        SCOPED_TRACE(describe(at, {-502}));
        const auto run = runWith({{lastAlloc, allocFails}, {at, {-502}}});
        expectFailedCleanly(*run, {-501, ""}); // the status was final before
        EXPECT_EQ(run->host.count("FreeBuffer"), buffers - 1) << "every other buffer is still given back";
        EXPECT_NE(run->outcome.log.find("cleanup of handle"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(EachStorageMode, HostFaultSweepInEachMode, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                             return mode.param ? "MemoryBuffers" : "TemporaryFiles";
                         });
