// The reader of an image's UDF file system in its own process: readers
// that crash, hang, run out of memory or answer garbage end as a damaged
// image, with the child reaped, and the parent reads nothing it has not
// checked. Then libdvdread itself on two crafted images: one that keeps it
// reading for hours, one whose File Identifier Descriptor makes it read
// past its buffer.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <vector>

#include <dvdread/dvd_reader.h>
#include <dvdread/dvd_udf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/host_error.h"
#include "cli/cli_runner.h"
#include "image/udf_answer.h"
#include "image/udf_files.h"
#include "support/set_builder.h"
#include "support/temp_dir.h"

using namespace ploverdane_cli;
using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds SHORT_DEADLINE{1500};
constexpr const char* DAMAGED = "the image's UDF file system is damaged: ";

// What the planned reader answers: set before the fork, which copies it.
std::string planned;

std::string answerPlanned(const std::string&) { return planned; }
std::string crash(const std::string&)
{
    std::raise(SIGSEGV);
    return {};
}
std::string abortion(const std::string&) { std::abort(); }
std::string throwing(const std::string&) { throw std::runtime_error("lost"); }
std::string exitOne(const std::string&) { std::_Exit(1); }
std::string hang(const std::string&)
{
    for (;;) ::pause();
}
// Closes its answer early, then keeps running.
std::string silentHang(const std::string&)
{
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    for (;;) ::pause();
}
std::string endless(const std::string&) { return std::string(MAX_UDF_ANSWER_BYTES + 1, 'x'); }
// Far more than the bound, every page touched.
std::string greedy(const std::string& image)
{
    std::vector<char> memory(size_t{2} << 30, 1);
    return memory[memory.size() - 1] == 1 ? udfAnswerOf(image) : std::string();
}

// Readers that split their work in pieces, as udfAnswerOf does: the second
// piece crashes, or never ends.
std::string pieceCrash(const std::string&)
{
    readerPiecesSideBySide(3, [](size_t piece) -> std::string {
        if (piece == 1) std::raise(SIGSEGV);
        return {};
    });
    return "ploverdane-udf-files 1\nend\n";
}
std::string pieceHang(const std::string&)
{
    readerPiecesSideBySide(2, [](size_t piece) -> std::string {
        while (piece == 1) ::pause();
        return {};
    });
    return "ploverdane-udf-files 1\nend\n";
}

const char* const GOOD = "ploverdane-udf-files 1\nfile VIDEO_TS.IFO 261 14336\nmessage a word\nend\n";

bool noChildLeft()
{
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// The message of the HostError the reading ends with, or "no error".
std::string failureOf(const fs::path& image, ReaderWork reader, std::chrono::milliseconds deadline = SHORT_DEADLINE)
{
    try {
        readUdfFiles(image, deadline, reader);
    } catch (const HostError& e) {
        EXPECT_EQ(e.file(), image);
        return e.what();
    }
    return "no error";
}

fs::path consistentImage(const fs::path& dir)
{
    const fs::path root = dir / "root";
    fs::create_directories(root);
    copySample("consistent", root);
    const fs::path image = dir / "disc.iso";
    const std::string line =
        "genisoimage -quiet -dvd-video -o '" + image.string() + "' '" + (root / "consistent").string() + "'";
    EXPECT_EQ(std::system(line.c_str()), 0);
    return image;
}

uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
void putLe16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 2; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The start of the File Identifier Descriptor (tag 257) of a name: its tag,
// version, characteristics, L_FI, the ICB (extent length at 20, block at
// 24), L_IU at 36, then the name in CS0 (a byte 8 first).
size_t identifierOf(const std::vector<uint8_t>& image, const std::string& name)
{
    const std::string identifier = "\x08" + name;
    for (auto at = image.begin();
         (at = std::search(at, image.end(), identifier.begin(), identifier.end())) != image.end(); ++at) {
        const auto offset = static_cast<size_t>(at - image.begin());
        if (offset < 38) continue;
        const size_t start = offset - 38;
        if (le16(image, start) == 257 && le16(image, start + 36) == 0 && image[start + 19] == identifier.size())
            return start;
    }
    ADD_FAILURE() << "no identifier of " << name;
    return 0;
}

using Damage = void (*)(std::vector<uint8_t>& image);

fs::path damagedImage(const fs::path& dir, Damage damage)
{
    const fs::path image = consistentImage(dir);
    std::ifstream in(image, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    damage(bytes);
    std::ofstream(image, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return image;
}

// VIDEO_TS's entry in the root directory points far past the image's end
// with an ICB of 4 GiB: libdvdread reads every sector of it looking for a
// file entry, for each of the 1,200 names it is asked for.
void stuck(std::vector<uint8_t>& image)
{
    const size_t entry = identifierOf(image, "VIDEO_TS");
    putLe32(image, entry + 20, 0xFFFFF800);
    putLe32(image, entry + 24, 0x100000);
}

// The length of implementation use of VIDEO_TS.IFO's identifier is 0xFFFF:
// libdvdread reads that far past the directory's buffer.
void craftedIdentifier(std::vector<uint8_t>& image)
{
    putLe16(image, identifierOf(image, "VIDEO_TS.IFO") + 36, 0xFFFF);
}

} // namespace

TEST(UdfReaderChild, AReaderThatCrashesHangsOrAnswersGarbageIsADamagedImageAndNeverOutlivesTheCall)
{
    struct Case {
        const char* name;
        ReaderWork reader;
        const char* answer; // for answerPlanned
        const char* why;
    } cases[] = {
        {"crash", crash, "", "ended with signal 11"},
        {"abort", abortion, "", "ended with signal 6"},
        {"exception", throwing, "", "ended with exit status 3"},
        {"exit 1 after nothing", exitOne, "", "ended with exit status 1"},
        {"a piece crashes", pieceCrash, "", "ended with exit status 3"},
        {"a piece hangs", pieceHang, "", "did not finish reading it within 1 s"},
        {"hang", hang, "", "did not finish reading it within 1 s"},
        {"answer closed, then a hang", silentHang, "", "did not finish reading it within 1 s"},
        {"endless answer", endless, "", "answered more than any set has"},
        {"empty answer", answerPlanned, "", "malformed answer"},
        {"cut before end", answerPlanned, "ploverdane-udf-files 1\nfile VIDEO_TS.IFO 261 14336\n", "malformed"},
        {"last line not ended", answerPlanned, "ploverdane-udf-files 1\nend", "malformed"},
        {"after the end", answerPlanned, "ploverdane-udf-files 1\nend\nfile VIDEO_TS.IFO 1 1\n", "malformed"},
        {"other version", answerPlanned, "ploverdane-udf-files 2\nend\n", "malformed"},
        {"unknown name", answerPlanned, "ploverdane-udf-files 1\nfile ../etc/passwd 1 1\nend\n", "malformed"},
        {"lower-case name", answerPlanned, "ploverdane-udf-files 1\nfile video_ts.ifo 1 1\nend\n", "malformed"},
        {"name twice", answerPlanned, "ploverdane-udf-files 1\nfile VIDEO_TS.IFO 1 1\nfile VIDEO_TS.IFO 2 1\nend\n",
         "malformed"},
        {"sector 0", answerPlanned, "ploverdane-udf-files 1\nfile VIDEO_TS.IFO 0 2048\nend\n", "malformed"},
        {"sector 2^32", answerPlanned, "ploverdane-udf-files 1\nfile VIDEO_TS.IFO 4294967296 2048\nend\n", "malformed"},
        {"bytes 2^32", answerPlanned, "ploverdane-udf-files 1\nfile VIDEO_TS.IFO 1 4294967296\nend\n", "malformed"},
        {"negative", answerPlanned, "ploverdane-udf-files 1\nfile VIDEO_TS.IFO -1 2048\nend\n", "malformed"},
        {"sign", answerPlanned, "ploverdane-udf-files 1\nfile VIDEO_TS.IFO +1 2048\nend\n", "malformed"},
        {"leading zero", answerPlanned, "ploverdane-udf-files 1\nfile VIDEO_TS.IFO 01 2048\nend\n", "malformed"},
        {"hexadecimal", answerPlanned, "ploverdane-udf-files 1\nfile VIDEO_TS.IFO 0x1 2048\nend\n", "malformed"},
        {"extra field", answerPlanned, "ploverdane-udf-files 1\nfile VIDEO_TS.IFO 1 2048 7\nend\n", "malformed"},
        {"missing field", answerPlanned, "ploverdane-udf-files 1\nfile VIDEO_TS.IFO 1\nend\n", "malformed"},
        {"two spaces", answerPlanned, "ploverdane-udf-files 1\nfile VIDEO_TS.IFO  1 2048\nend\n", "malformed"},
        {"carriage return", answerPlanned, "ploverdane-udf-files 1\r\nend\r\n", "malformed"},
        {"control byte in a message", answerPlanned, "ploverdane-udf-files 1\nmessage \x1b[2J\nend\n", "malformed"},
        {"unknown line", answerPlanned, "ploverdane-udf-files 1\nsize 1\nend\n", "malformed"},
    };
    TempDir dir;
    const fs::path image = dir.path() / "disc.iso";
    std::ofstream(image) << "any";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        planned = c.answer;
        const Clock::time_point start = Clock::now();
        const std::string failure = failureOf(image, c.reader);
        EXPECT_EQ(failure.rfind(DAMAGED, 0), 0u) << failure;
        EXPECT_NE(failure.find(c.why), std::string::npos) << failure;
        EXPECT_LT(Clock::now() - start, SHORT_DEADLINE + std::chrono::seconds(5));
        EXPECT_TRUE(noChildLeft());
    }
}

TEST(UdfReaderChild, AWellFormedAnswerIsTakenAsItIsAndAnEmptyOneIsNoUdf)
{
    TempDir dir;
    const fs::path image = dir.path() / "disc.iso";
    std::ofstream(image) << "any";
    planned = GOOD;
    const std::optional<UdfFiles> found = readUdfFiles(image, SHORT_DEADLINE, answerPlanned);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->files.size(), 1u);
    EXPECT_EQ(found->files.at("VIDEO_TS.IFO").sector, 261u);
    EXPECT_EQ(found->files.at("VIDEO_TS.IFO").bytes, 14336u);
    EXPECT_EQ(found->messages, std::vector<std::string>{"a word"});
    planned = "ploverdane-udf-files 1\nmessage no UDF\nend\n";
    EXPECT_FALSE(readUdfFiles(image, SHORT_DEADLINE, answerPlanned));
    EXPECT_TRUE(noChildLeft());

    // The largest numbers UDFFindFile gives, and a message cleaned on the way out.
    UdfFiles largest;
    largest.files["VTS_99_9.VOB"] = ImageFile{UINT32_MAX, UINT32_MAX};
    largest.messages = {"two\nlines\x7f"};
    const std::optional<UdfFiles> back = parseUdfAnswer(udfAnswerText(largest));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->files.at("VTS_99_9.VOB").sector, UINT32_MAX);
    EXPECT_EQ(back->files.at("VTS_99_9.VOB").bytes, UINT32_MAX);
    EXPECT_EQ(back->messages, std::vector<std::string>{"two lines "});
}

// The command reads on while libdvdread does, and may end before it asks
// for the answer: the reader, however long it would go on, ends with it.
TEST(UdfReaderChild, AReaderWhoseAnswerIsNeverAskedForEndsWithTheCommandsReading)
{
    TempDir dir;
    const fs::path image = dir.path() / "disc.iso";
    std::ofstream(image) << "any";
    const Clock::time_point start = Clock::now();
    {
        const UdfReading reading(image, std::chrono::seconds(60), hang);
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(noChildLeft());
}

// Forty title sets: enough that the lookups run in pieces, whose answers
// together must be what libdvdread finds asked for one name after another.
TEST(UdfReaderChild, LookupsInPiecesFindWhatLookupsOneAfterAnotherFind)
{
    TempDir dir;
    SetPlan plan;
    for (int t = 0; t < 40; ++t) plan.titleSets.push_back(titleSet({16, 16}));
    build(plan, dir.path() / "root" / "VIDEO_TS");
    const fs::path image = dir.path() / "disc.iso";
    const std::string line =
        "genisoimage -quiet -udf -o '" + image.string() + "' '" + (dir.path() / "root").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(line.c_str()), 0);

    const std::optional<UdfFiles> found = readUdfFiles(image, std::chrono::seconds(30));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->files.size(), 2 + 40u * 4); // VIDEO_TS.IFO and .BUP; each title set's IFO, BUP, two VOBs
    static const dvd_logger_cb quiet{[](void*, dvd_logger_level_t, const char*, va_list) {}};
    dvd_reader_t* reader = DVDOpen2(nullptr, &quiet, image.c_str());
    ASSERT_NE(reader, nullptr);
    for (const std::string& name : playerFileNames()) {
        uint32_t bytes = 0;
        const uint32_t sector = UDFFindFile(reader, ("/VIDEO_TS/" + name).c_str(), &bytes);
        const auto answered = found->files.find(name);
        if (sector == 0) {
            EXPECT_EQ(answered, found->files.end()) << name;
        } else if (answered == found->files.end()) {
            ADD_FAILURE() << name << " is missing";
        } else {
            EXPECT_EQ(answered->second.sector, sector) << name;
            EXPECT_EQ(answered->second.bytes, bytes) << name;
        }
    }
    DVDClose(reader);
}

// The answer names only files a player looks up: every such name, and
// none of the names one character away from one but those that are such
// names themselves (VTS_01_1.VOB from VTS_01_0.VOB, never VTS_01_1.IFO or
// VTS_00_0.IFO).
TEST(UdfReaderChild, AnAnswerNamesOnlyFilesAPlayerLooksUp)
{
    const std::set<std::string> known(playerFileNames().begin(), playerFileNames().end());
    const std::string characters = "VIDEO_TSBUPFvts0123456789.-/";
    size_t wrong = 0;
    for (const std::string& name : known) {
        EXPECT_TRUE(parseUdfAnswer("ploverdane-udf-files 1\nfile " + name + " 1 1\nend\n")) << name;
        for (size_t at = 0; at < name.size(); ++at)
            for (char c : characters) {
                std::string near = name;
                near[at] = c;
                const bool taken = parseUdfAnswer("ploverdane-udf-files 1\nfile " + near + " 1 1\nend\n").has_value();
                if (taken != (known.count(near) != 0) && wrong++ < 10) ADD_FAILURE() << near;
            }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(UdfReaderChild, AReaderPastItsMemoryBoundIsStopped)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address space is not bounded under AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address space is not bounded under AddressSanitizer";
#endif
#endif
    TempDir dir;
    const fs::path image = consistentImage(dir.path());
    const std::string failure = failureOf(image, greedy, std::chrono::seconds(30));
    EXPECT_EQ(failure.rfind(DAMAGED, 0), 0u) << failure;
    EXPECT_TRUE(noChildLeft());
    // libdvdread itself fits well within it.
    EXPECT_TRUE(readUdfFiles(image, std::chrono::seconds(30)));
}

TEST(UdfReaderChild, AnImageThatKeepsLibdvdreadReadingIsRefusedAtTheDeadline)
{
    TempDir dir;
    const fs::path image = damagedImage(dir.path(), stuck);
    const Clock::time_point start = Clock::now();
    const std::string failure = failureOf(image, udfAnswerOf, std::chrono::seconds(2));
    EXPECT_EQ(failure, std::string(DAMAGED) + "libdvdread did not finish reading it within 2 s");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(noChildLeft());
}

// Whatever libdvdread does with it (under AddressSanitizer its child ends
// with a report), the command's own process stays clean: one line, or the
// image's findings, and never a crash or a sanitizer's words.
TEST(UdfReaderChild, ACraftedIdentifierLengthLeavesTheCommandClean)
{
    TempDir dir;
    const fs::path image = damagedImage(dir.path(), craftedIdentifier);
    const std::string failure = failureOf(image, udfAnswerOf, std::chrono::seconds(30));
    EXPECT_TRUE(failure == "no error" || failure.rfind(DAMAGED, 0) == 0) << failure;
    EXPECT_TRUE(noChildLeft());

    const CliResult result = runCli({"check", image.string()});
    EXPECT_EQ(result.signal, 0);
    EXPECT_TRUE(result.exitStatus == 1 || result.exitStatus == 2) << result.exitStatus;
    for (const char* sanitizer : {"AddressSanitizer", "runtime error", "LeakSanitizer"})
        EXPECT_EQ(result.err.find(sanitizer), std::string::npos) << result.err;
    if (result.exitStatus == 2) {
        EXPECT_NE(result.err.find(std::string(": ") + DAMAGED), std::string::npos) << result.err;
    }
}
