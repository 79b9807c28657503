// The 276-byte status record as a host copies it out.
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "ploverdane.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

using namespace ploverdane_test;

namespace {

void touch(const std::filesystem::path& path)
{
    // Truncates a file that is already there; the content is 2048 zero bytes.
    std::ofstream out(path, std::ios::binary);
    out << std::string(2048, '\0');
}

LastErrorInfo lastInfo()
{
    LastErrorInfo info;
    // Filler that is not zero, so a byte the call fails to write does not pass for a cleared one.
    std::memset(&info, 0xCC, sizeof info);
    EXPECT_EQ(MirvalenGetLastErrorInfo(&info), 0);
    return info;
}

// A run that fails to open VIDEO_TS.IFO under the given host name.
int32_t runWithVmgName(const TempDir& folder, const std::string& name)
{
    TestHost host(folder.path());
    // Replaces the host's name after the folder was set up, so the files on disk and the name to
    // open can differ.
    host.vmg().ifo->name = name;
    return host.run();
}

} // namespace

TEST(StatusRecord, BytesFollowTheRecordsLayout)
{
    TempDir folder;
    TestHost host(folder.path()); // empty folder: VIDEO_TS.IFO is missing
    ASSERT_EQ(host.run(), ERR_FILE_MISSING);
    unsigned char bytes[276];
    std::memset(bytes, 0xCC, sizeof bytes);
    MirvalenGetLastErrorInfo(reinterpret_cast<LastErrorInfo*>(bytes));
    // EB FF FF FF is 0xFFFFFFEB, which is -21 as a signed 32-bit number; only the first 12 bytes
    // are compared.
    const unsigned char head[14] = {DOMAIN_VALID | FILENAME_VALID, 0, 0, 0, 0xEB, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes, head, 12)); // flags, reserved, -21 little-endian, DOMAIN_VMG
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 14)), "VIDEO_TS.IFO");
    // The name starts at byte 14 and has 12 characters, so its terminator is byte 26, where the
    // zeros begin.
    for (int i = 14 + 12; i < 276; ++i) ASSERT_EQ(bytes[i], 0) << i; // zero-filled name and reserved tail
}

TEST(StatusRecord, LongNameKeepsItsFirst260CharactersUnterminated)
{
    TempDir folder;
    // With both files present the run gets as far as opening the long name, and ends in
    // ERR_FILE_NOT_FOUND instead of the ERR_FILE_MISSING of an empty folder.
    touch(folder.path() / "VIDEO_TS.IFO");
    touch(folder.path() / "VIDEO_TS.BUP");
    LogFileEnv log;
    // Two components, each within the file system's limit, 300+ characters in all.
    const std::string name = (folder.path() / std::string(150, 'a') / std::string(150, 'b')).string();
    ASSERT_EQ(runWithVmgName(folder, name), ERR_FILE_NOT_FOUND);
    const LastErrorInfo info = lastInfo();
    EXPECT_EQ(info.flags, DOMAIN_VALID | FILENAME_VALID);
    // Takes exactly 260 characters, since the full field has no NUL to stop at.
    EXPECT_EQ(std::string(info.fileName, 260), name.substr(0, 260));
    EXPECT_EQ(info.reserved1, 0);
    EXPECT_NE(log.text().find("  filename: " + name.substr(0, 260) + "\n  domain: VMG\n"), std::string::npos);
}

TEST(StatusRecord, FailureWithoutNameLeavesTheOldNameStale)
{
    TempDir folder;
    TestHost missing(folder.path());
    // This first failure puts VIDEO_TS.IFO into the shared record for the second run to leave
    // behind.
    ASSERT_EQ(missing.run(), ERR_FILE_MISSING);
    HostOptions options;
    options.titleSetCount = 100;
    TestHost tooMany(folder.path(), options);
    ASSERT_EQ(tooMany.run(), ERR_TOO_MANY_TITLE_SETS);
    const LastErrorInfo info = lastInfo();
    // Without FILENAME_VALID the name below is only a leftover, so a reader has to test the flag
    // first.
    EXPECT_EQ(info.flags, 0);
    EXPECT_STREQ(info.fileName, "VIDEO_TS.IFO");
}

TEST(StatusRecord, GetVersionClearsOnlyFlagsAndErrorCode)
{
    TempDir folder;
    TestHost host(folder.path());
    ASSERT_EQ(host.run(), ERR_FILE_MISSING);
    const LastErrorInfo before = lastInfo();
    // The low byte is the major number and the high byte the minor one: 0x0E01 is 1.14.
    EXPECT_EQ(MirvalenGetVersion(), 0x0E01);
    const LastErrorInfo after = lastInfo();
    EXPECT_EQ(after.flags, 0);
    EXPECT_EQ(after.errorCode, 0);
    EXPECT_EQ(after.domain, before.domain);
    EXPECT_EQ(0, std::memcmp(after.fileName, before.fileName, sizeof after.fileName));
    const LastErrorInfo again = lastInfo();
    EXPECT_EQ(0, std::memcmp(&after, &again, sizeof again)); // reading changes nothing
}
