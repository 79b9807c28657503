// What a failed run must leave behind: nothing. The host's files as they
// were, no copy handed over, every temporary file deleted, every buffer back
// with the host exactly once; and a log closed by the result block and the
// END line. Shared by the fault sweeps and the tables of failing runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/test_host.h"

namespace ploverdane_test {

inline ::testing::AssertionResult logEndsWithResult(const std::string& log, int32_t code)
{
    const std::string result =
        code == 0 ? "\nresult:\n  succeeded.\n\n" : "\nresult:\n  error code: " + std::to_string(code) + "\n";
    if (log.find(result) == std::string::npos)
        return ::testing::AssertionFailure() << "no result block for " << code << " in the log:\n" << log;
    const std::string end = "\nEND Ploverdane\n";
    if (log.size() < end.size() || log.compare(log.size() - end.size(), end.size(), end) != 0)
        return ::testing::AssertionFailure() << "the log does not end with the END line:\n" << log;
    return ::testing::AssertionSuccess();
}

// Every buffer the host gave out came back once: freed, or handed over.
inline ::testing::AssertionResult buffersAccountedFor(const TestHost& host)
{
    for (const std::string& call : host.calls())
        if (call.find("unknown") != std::string::npos) return ::testing::AssertionFailure() << call;
    if (host.buffersOutstanding() != 0 || host.buffersFreed() + host.buffersHandedOver() != host.buffersAllocated())
        return ::testing::AssertionFailure()
            << host.buffersAllocated() << " buffers allocated, " << host.buffersFreed() << " freed, "
            << host.buffersHandedOver() << " handed over, " << host.buffersOutstanding() << " outstanding";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult leftNothingBehind(const TestHost& host,
                                                    const std::map<std::string, std::string>& before,
                                                    const std::filesystem::path& dir)
{
    if (snapshotFolder(dir) != before) return ::testing::AssertionFailure() << "the host's files changed";
    if (!host.replacements().empty())
        return ::testing::AssertionFailure() << host.replacements().size() << " copies handed over";
    for (const std::string& notice : host.notified())
        if (notice.substr(notice.size() - 2) != "=0") return ::testing::AssertionFailure() << "notified " << notice;
    const auto temps = host.tempFilesLeft();
    if (!temps.empty()) return ::testing::AssertionFailure() << "temporary file left: " << temps.front();
    return buffersAccountedFor(host);
}

} // namespace ploverdane_test
