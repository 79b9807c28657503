// What the C runtime under the library decides, seen by a host on each
// platform the library is built for: the line ends of the log (text mode on
// Windows) and the error numbers of a failed open, which the library maps by
// their names.
#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ploverdane.h"
#include "support/set_builder.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

// One title set whose VTS_EA is stale: the run writes copies of its IFO and BUP.
void buildStaleSet(const fs::path& dir)
{
    SetPlan plan;
    plan.providerId = "PLOVERDANE TEST";
    plan.titleSets = {titleSet({4})};
    plan.titleSets[0].fields.vtsEa = 1;
    build(plan, dir);
}

} // namespace

TEST(Platform, LogLinesEndInTheTextModeLineEnd)
{
    TempDir dir;
    buildStaleSet(dir.path());
    LogFileEnv log;
    TestHost host(dir.path());
    ASSERT_EQ(host.run(), 0);
    const std::string raw = readFileText(log.path());
    const auto lineFeeds = std::count(raw.begin(), raw.end(), '\n');
    const auto returns = std::count(raw.begin(), raw.end(), '\r');
    ASSERT_GT(lineFeeds, 20) << raw; // the banners, the patches and both reports
#if defined(_WIN32)
    // Every line feed preceded by a carriage return, and no other return.
    size_t pairs = 0;
    for (size_t at = raw.find("\r\n"); at != std::string::npos; at = raw.find("\r\n", at + 2)) ++pairs;
    EXPECT_EQ(static_cast<long>(pairs), lineFeeds);
    EXPECT_EQ(returns, lineFeeds);
#else
    EXPECT_EQ(returns, 0);
#endif
}

TEST(Platform, FailedOpenOfACopyGivesTheCodeOfTheRuntimesErrorNumber)
{
    const struct {
        const char* row;
        const char* tempName; // inside the set's folder
        bool isFolder;
        int32_t code;
    } cases[] = {
        {"folder missing", "no-such-folder/copy.tmp", false, ERR_FILE_NOT_FOUND}, // ENOENT on both
#if defined(_WIN32)
        {"name is a folder", "a-folder", true, ERR_ACCESS_DENIED}, // EACCES
#else
        {"name is a folder", "a-folder", true, ERR_FILE_SYSTEM}, // EISDIR, not in the table
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        TempDir dir;
        buildStaleSet(dir.path());
        const fs::path tempName = dir.path() / c.tempName;
        if (c.isFolder) fs::create_directory(tempName);
        TestHost host(dir.path());
        host.tempNameOverride = tempName.string();
        EXPECT_EQ(host.run(), c.code);
        LastErrorInfo info;
        MirvalenGetLastErrorInfo(&info);
        EXPECT_EQ(info.flags & FILENAME_VALID, FILENAME_VALID);
        EXPECT_EQ(std::string(info.fileName, strnlen(info.fileName, sizeof info.fileName)), tempName.string());
        EXPECT_TRUE(host.replacements().empty());
    }
}
