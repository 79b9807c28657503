// Tables of runs that must fail: one row type for every such table (the
// pass's refusals, the structure files', malformed and cut sets, host
// objects handed out as none), one way to run a row in a storage mode, and
// one checker of what the run must end with and leave behind.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ploverdane.h"
#include "support/leftovers.h"
#include "support/storage_mode.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace ploverdane_test {

struct RunOutcome {
    int32_t result = 0;
    LastErrorInfo info{};
    std::string log;
};

inline RunOutcome runOn(TestHost& host)
{
    LogFileEnv log;
    RunOutcome outcome;
    outcome.result = host.run();
    MirvalenGetLastErrorInfo(&outcome.info);
    outcome.log = log.text();
    return outcome;
}

// The name the status record holds, "" when FILENAME_VALID is clear.
inline std::string recordedName(const LastErrorInfo& info)
{
    if ((info.flags & FILENAME_VALID) == 0) return "";
    return std::string(info.fileName, strnlen(info.fileName, sizeof info.fileName));
}

// Where the status record says a run failed.
struct Location {
    uint16_t bits; // DOMAIN_VALID | VTS_VALID | VOB_FILE_VALID
    int32_t domain;
    uint8_t vts;
    uint8_t vob;
};

inline const Location VMG{DOMAIN_VALID, DOMAIN_VMG, 0, 0};
inline const Location NO_LOCATION{0, 0, 0, 0}; // failed after the pass, while applying
inline Location vts(uint8_t t) { return {DOMAIN_VALID | VTS_VALID, DOMAIN_VTS, t, 0}; }
inline Location vob(uint8_t t, uint8_t file)
{
    return {DOMAIN_VALID | VTS_VALID | VOB_FILE_VALID, DOMAIN_VTS, t, file};
}

// The numbers count only where their bit is set.
inline void expectLocation(const LastErrorInfo& info, const Location& expected)
{
    EXPECT_EQ(info.flags & (DOMAIN_VALID | VTS_VALID | VOB_FILE_VALID), expected.bits);
    if (expected.bits & DOMAIN_VALID) {
        EXPECT_EQ(info.domain, expected.domain);
    }
    if (expected.bits & VTS_VALID) {
        EXPECT_EQ(info.vtsNumber, expected.vts);
    }
    if (expected.bits & VOB_FILE_VALID) {
        EXPECT_EQ(info.vobFileNumber, expected.vob);
    }
}

// How the name a failure carries is written in a row.
enum class NameIs {
    Given,            // exactly fileName: a base name, a name the library formats, or none ("")
    Full,             // the host's full name: fileName inside the set's folder
    FullUnterminated, // the full name with the byte the test host leaves in place of the terminator
};

struct FailureRow {
    const char* name;
    // Makes the set in the folder; may change the host's options.
    std::function<void(const std::filesystem::path& dir, HostOptions& options)> prepare;
    int32_t code;
    const char* fileName = "";
    NameIs nameIs = NameIs::Given;
    Location location = VMG;
    // The run fails before a copy is asked for: no temporary name, no
    // buffer, no allocation report in the log.
    bool beforeAnyCopy = true;
    // Changes the host once it is made; may be empty.
    std::function<void(TestHost& host)> adjustHost = {};
    // NotifyResult of the copies the run began, as "label=0".
    std::vector<std::string> notified = {};
};

inline std::string expectedName(const FailureRow& row, const std::filesystem::path& dir)
{
    switch (row.nameIs) {
    case NameIs::Full: return (dir / row.fileName).string();
    case NameIs::FullUnterminated: return (dir / row.fileName).string() + "x"; // the test host's filler byte
    default: return row.fileName;
    }
}

// Everything a failed run must show: its code, name and location, the
// result block and END line, and nothing left behind.
inline void expectFailedRun(const FailureRow& row, const RunOutcome& outcome, const TestHost& host,
                            const std::filesystem::path& dir, const std::map<std::string, std::string>& before)
{
    EXPECT_EQ(outcome.result, row.code) << outcome.log;
    EXPECT_TRUE(logEndsWithResult(outcome.log, row.code));
    EXPECT_EQ(recordedName(outcome.info), expectedName(row, dir));
    expectLocation(outcome.info, row.location);
    if (row.beforeAnyCopy) {
        EXPECT_EQ(host.count("MakeTempFileNameSize") + host.count("AllocBuffer"), 0) << "nothing is written";
        EXPECT_EQ(outcome.log.find("file allocation scheme"), std::string::npos);
    }
    EXPECT_EQ(host.notified(), row.notified);
    EXPECT_EQ(host.count("FreeBuffer"), host.buffersAllocated()) << "every buffer given back once";
    EXPECT_TRUE(leftNothingBehind(host, before, dir));
}

inline void runFailureRow(const FailureRow& row, StorageMode mode)
{
    TempDir dir;
    HostOptions options = optionsFor(mode);
    row.prepare(dir.path(), options);
    const auto before = snapshotFolder(dir.path());
    TestHost host(dir.path(), options);
    if (row.adjustHost) row.adjustHost(host);
    const RunOutcome outcome = runOn(host);
    expectFailedRun(row, outcome, host, dir.path(), before);
}

// A table of failing runs, each row in each storage mode it is listed for.
class FailureTable : public ::testing::TestWithParam<std::tuple<FailureRow, StorageMode>> {
protected:
    void runRow() { runFailureRow(std::get<0>(GetParam()), std::get<1>(GetParam())); }
};

} // namespace ploverdane_test
