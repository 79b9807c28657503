// The log sink: whole texts or nothing, growth of the format buffer, no
// output without an open log.
#include "common/log_sink.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/log_capture.h"

using namespace ploverdane;
using ploverdane_test::LogCapture;

namespace {

struct AllocatorGuard {
    ~AllocatorGuard()
    {
        logBufferAllocator = [](std::size_t bytes) { return std::malloc(bytes); };
    }
};

} // namespace

TEST(LogSink, TextsGrowTheBufferIn256ByteSteps)
{
    const struct {
        std::size_t length;
        int passes;
    } cases[] = {{0, 1}, {255, 1}, {256, 2}, {511, 2}, {512, 3}, {600, 3}};
    for (const auto& c : cases) {
        LogCapture log;
        const std::string text(c.length, 'a');
        logPrintf("%s", text.c_str());
        EXPECT_EQ(logFormatPasses, c.passes) << c.length;
        EXPECT_EQ(log.text(), text) << c.length;
    }
}

TEST(LogSink, FailedAllocationDropsThatTextOnly)
{
    AllocatorGuard restore;
    LogCapture log;
    logPrintf("first ");
    logBufferAllocator = [](std::size_t) -> void* { return nullptr; };
    logPrintf("%s", std::string(300, 'x').c_str());
    logPrintf("short, still fits "); // the static buffer needs no allocation
    logBufferAllocator = [](std::size_t bytes) { return std::malloc(bytes); };
    logPrintf("%s|\n", std::string(300, 'y').c_str());
    EXPECT_EQ(log.text(), "first short, still fits " + std::string(300, 'y') + "|\n");
}

TEST(LogSink, NothingIsWrittenWithoutAnOpenLog)
{
    ASSERT_FALSE(logIsOpen());
    logPrintf("%s\n", "discarded"); // must neither crash nor open anything
    EXPECT_EQ(logFormatPasses, 0) << "formatted for no file";
    logWrite("discarded");
    LogCapture log;
    logPrintf("a");
    logPrintf("b"); // no line end is added
    EXPECT_EQ(log.text(), "ab");
}
