// The frame of a run as a host sees it: log banners, the title set limit,
// the result block, and the run's result.
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ploverdane.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

using namespace ploverdane_test;

namespace {

// One title set past the limit of 99, so the run ends at the count and needs no files in its
// folder. The tests of the log's frame use it as a failure that an empty folder can give.
HostOptions tooManyTitleSets(bool inMemory)
{
    HostOptions options;
    options.titleSetCount = 100;
    options.inMemory = inMemory;
    return options;
}

// Creates the file, or empties one that exists, and fills it with the given number of zero bytes.
void touch(const std::filesystem::path& path, size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, '\0');
}

} // namespace

TEST(RunFrame, MoreThan99TitleSetsFailsBeforeAnyFileIsAsked)
{
    TempDir folder;
    LogFileEnv log;
    TestHost host(folder.path(), tooManyTitleSets(false));
    EXPECT_EQ(host.run(), ERR_TOO_MANY_TITLE_SETS);
    EXPECT_EQ(log.text(),
              "BEGIN Ploverdane\n\n"
              "Version: 1.14\n"
              "Flags: 0\n"
              "\nresult:\n"
              "  error code: -7\n"
              "\n"
              "\nEND Ploverdane\n");
    // The list is compared whole, so asking the host for a file group before refusing the count
    // would fail the test.
    const std::vector<std::string> expected = {"GetFlags", "GetTitleSetCount=100"};
    EXPECT_EQ(host.calls(), expected);
    LastErrorInfo info;
    EXPECT_EQ(MirvalenGetLastErrorInfo(&info), 0);
    EXPECT_EQ(info.errorCode, -7);
    // Neither DOMAIN_VALID nor FILENAME_VALID is set, because the run ended before it began a
    // domain.
    EXPECT_EQ(info.flags, 0);
}

TEST(RunFrame, FlagsLineShowsTheHostsFlagsInHex)
{
    // In-memory mode is bit 0x1 and the extra bits join it, so 0x1 with 0x30 reads 0x31. Zero is
    // expected bare, without the 0x prefix.
    struct Case {
        bool inMemory;
        uint32_t extra;
        const char* line;
    } cases[] = {{false, 0, "Flags: 0\n"}, {true, 0, "Flags: 0x1\n"}, {true, 0x30, "Flags: 0x31\n"}};
    for (const Case& c : cases) {
        TempDir folder;
        LogFileEnv log;
        HostOptions options = tooManyTitleSets(c.inMemory);
        options.extraFlags = c.extra;
        TestHost host(folder.path(), options);
        host.run();
        // Searching for the version line together with the flags line also fixes their order, with
        // nothing between them.
        EXPECT_NE(log.text().find(std::string("Version: 1.14\n") + c.line), std::string::npos) << c.line;
    }
}

TEST(RunFrame, NinetyNineTitleSetsPassTheLimit)
{
    TempDir folder;
    HostOptions options;
    // The highest count allowed. The folder is empty, so the missing-file code shows that the run
    // got past the count check.
    options.titleSetCount = 99;
    TestHost host(folder.path(), options);
    EXPECT_EQ(host.run(), ERR_FILE_MISSING); // got as far as loading
}

TEST(RunFrame, EachRunTruncatesTheLogAndWritesItWhole)
{
    TempDir folder;
    LogFileEnv log;
    // The two runs must fail with different codes: only then does a leftover -7 in the log show
    // that the second run did not truncate it.
    TestHost failing(folder.path(), tooManyTitleSets(false));
    failing.run();
    TestHost missing(folder.path()); // no VIDEO_TS.IFO: a different failure
    missing.run();
    const std::string text = log.text();
    EXPECT_EQ(text.rfind("BEGIN Ploverdane", 0), 0u);
    // The search starts at 1 to skip the banner at position 0, so a hit would be a second run's
    // banner.
    EXPECT_EQ(text.find("BEGIN Ploverdane", 1), std::string::npos);
    EXPECT_NE(text.find("  error code: -21\n  filename: VIDEO_TS.IFO\n  domain: VMG\n"), std::string::npos);
    EXPECT_EQ(text.find("error code: -7"), std::string::npos);
    // The end banner is 16 characters with its two line feeds, so this compares the very end of
    // the log.
    EXPECT_EQ(text.substr(text.size() - 16), "\nEND Ploverdane\n");
}

TEST(RunFrame, RunWithoutOrWithAnUnopenableLogGivesTheSameResult)
{
    TempDir folder;
    // No LogFileEnv here, since this test needs the variable first unset and then set to a path
    // that cannot be opened.
    unsetEnvironment("PLOVERDANE_LOG");
    TestHost first(folder.path());
    const int32_t withoutLog = first.run();
    LastErrorInfo without;
    MirvalenGetLastErrorInfo(&without);

    // The parent folder does not exist, so opening the log fails; the last check of the test makes
    // sure the library did not create it.
    setEnvironment("PLOVERDANE_LOG", (folder.path() / "no-such-dir" / "run.log").string());
    TestHost second(folder.path());
    const int32_t unopenable = second.run();
    unsetEnvironment("PLOVERDANE_LOG");
    LastErrorInfo with;
    MirvalenGetLastErrorInfo(&with);

    EXPECT_EQ(withoutLog, ERR_FILE_MISSING);
    EXPECT_EQ(unopenable, withoutLog);
    // Compares every byte of the two blocks, including what follows the end of the file name, so
    // the library has to fill the whole block the same way in both runs.
    EXPECT_EQ(0, std::memcmp(&without, &with, sizeof with));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "no-such-dir"));
}

// Memory that runs out anywhere is ERR_OUT_OF_MEMORY; any other exception
// that is not the library's is ERR_INTERNAL. A host that throws stands in
// for a failing allocation, which no test can cause where it likes.
TEST(RunFrame, AnExceptionThatIsNotTheLibrarysGivesItsCode)
{
#if defined(_WIN32)
    // Each module carries its own static unwinder there, which knows only its
    // own frames: a host's exception cannot unwind through the DLL's.
    GTEST_SKIP() << "a C++ exception cannot cross PLOVERDANE.DLL on Windows";
#endif
    // Throws from the call that asks for the VMG's files. Loading has entered the VMG domain by
    // then but has no file yet, which is why the block expects a domain and no name.
    struct ThrowingSet : TestHost {
        ThrowingSet(const std::filesystem::path& folder, bool outOfMemory) : TestHost(folder), outOfMemory_(outOfMemory)
        {
        }
        VmgFileGroup* GetVmgGroup() override
        {
            if (outOfMemory_) throw std::bad_alloc();
            // Stands for any exception other than bad_alloc, which has a code of its own.
            throw std::length_error("host");
        }
        bool outOfMemory_;
    };
    const struct {
        const char* row;
        bool outOfMemory;
        int32_t code;
        const char* block;
    } cases[] = {
        {"length error", false, ERR_INTERNAL, "  error code: -1\n  domain: VMG\n\n\nEND Ploverdane\n"},
        {"out of memory", true, ERR_OUT_OF_MEMORY, "  error code: -4\n  domain: VMG\n\n\nEND Ploverdane\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        TempDir folder;
        LogFileEnv log;
        ThrowingSet host(folder.path(), c.outOfMemory);
        EXPECT_EQ(host.run(), c.code);
        LastErrorInfo info;
        MirvalenGetLastErrorInfo(&info);
        EXPECT_EQ(info.flags, DOMAIN_VALID); // where loading had got to; no file name
        EXPECT_EQ(info.domain, DOMAIN_VMG);
        // In the expected block the domain line follows the error code directly, so a file name
        // line between them would break the match.
        EXPECT_NE(log.text().find(c.block), std::string::npos);
    }
}

TEST(RunFrame, AHostsNegativeAnswerIsTheRunsResult)
{
    TempDir folder;
    // Both files must exist, or the run would end with ERR_FILE_MISSING before it reaches the
    // third GetNameSize call.
    touch(folder.path() / "VIDEO_TS.IFO", 2048);
    touch(folder.path() / "VIDEO_TS.BUP", 2048);
    TestHost host(folder.path());
    host.answer("GetNameSize", 3, -100); // the name fetch at the first read
    EXPECT_EQ(host.run(), -100);
    LastErrorInfo info;
    MirvalenGetLastErrorInfo(&info);
    EXPECT_EQ(info.errorCode, -100);
    // The name could not be fetched, so the block must not claim to hold one.
    EXPECT_EQ(info.flags & FILENAME_VALID, 0);
}

TEST(RunFrame, NullArgumentsFailTheRunInsteadOfCrashing)
{
    TempDir folder;
    TestHost host(folder.path());
    EXPECT_EQ(Mirvalen(nullptr, host.storage()), ERR_INTERNAL);
    EXPECT_EQ(Mirvalen(host.fileSet(), nullptr), ERR_INTERNAL);
    // Both null checks have to come before the first call to the host, even when only the storage
    // is null.
    EXPECT_TRUE(host.calls().empty());
}
