// The checks the pass applies to the files of a set: the size in sectors,
// the identifiers of IFO and BUP files, the provider ID.
#include "files/identification.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/files_fixtures.h"

using namespace ploverdane_test;

namespace {

constexpr uint64_t SECTOR = 2048;
constexpr uint64_t LIMIT = 0x3FFFF800; // one sector short of 1 GiB

Bytes startingWith(const std::string& text, size_t size)
{
    Bytes bytes(size, 0);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), size)), bytes.begin());
    return bytes;
}

} // namespace

// Sparse files, so the largest sizes cost nothing. Sizes above 2 GiB and
// 4 GiB are the ones a 32-bit size would turn negative or wrap to one sector.
TEST(FilesIdentification, SectorCountAcceptsWholeSectorsUpToTheLimit)
{
    const struct {
        uint64_t bytes;
        uint32_t sectors; // 0: refused
    } cases[] = {
        {0, 0},
        {2047, 0},
        {2048, 1},
        {2049, 0},
        {LIMIT - SECTOR, 524286},
        {LIMIT, 524287},
        {LIMIT + 1, 0},
        {LIMIT + SECTOR, 0},
        {(uint64_t{2} << 30) + SECTOR, 0},
        {(uint64_t{4} << 30) + SECTOR, 0},
    };
    for (const auto& c : cases) {
        Bench bench;
        auto file = bench.handle(bench.sparseFile("VTS_01_1.VOB", c.bytes));
        uint32_t sectors = 0;
        const Failure failure = failureOf([&] { sectors = ploverdane::sectorCount(*file); });
        EXPECT_EQ(file->fileSize(), static_cast<int64_t>(c.bytes));
        if (c.sectors != 0) {
            EXPECT_EQ(failure, Failure{}) << c.bytes;
            EXPECT_EQ(sectors, c.sectors) << c.bytes;
        } else {
            EXPECT_EQ(failure, (Failure{ERR_BAD_FILE_SIZE, "VTS_01_1.VOB"})) << c.bytes;
        }
    }
}

TEST(FilesIdentification, IdentifierIsComparedOverAllTwelveBytesBeforeTheSize)
{
    const std::string IFO = "VIDEO_TS.IFO";
    const struct {
        const char* row;
        Bytes content;
        bool vmg; // which check
        Failure failure;
        uint32_t sectors;
    } cases[] = {
        {"VMG", startingWith("DVDVIDEO-VMG", 2 * SECTOR), true, {}, 2},
        {"VTS", startingWith("DVDVIDEO-VTS", SECTOR), false, {}, 1},
        {"VTS where VMG is expected", startingWith("DVDVIDEO-VTS", SECTOR), true, {ERR_BAD_IDENTIFIER, IFO}, 0},
        {"VMG where VTS is expected", startingWith("DVDVIDEO-VMG", SECTOR), false, {ERR_BAD_IDENTIFIER, IFO}, 0},
        {"terminated after 11 characters", startingWith("DVDVIDEO-VM", SECTOR), true, {ERR_BAD_IDENTIFIER, IFO}, 0},
        {"lower case", startingWith("dvdvideo-vmg", SECTOR), true, {ERR_BAD_IDENTIFIER, IFO}, 0},
        {"identifier right, size wrong", startingWith("DVDVIDEO-VMG", SECTOR + 12), true, {ERR_BAD_FILE_SIZE, IFO}, 0},
        {"nothing but the identifier", startingWith("DVDVIDEO-VMG", 12), true, {ERR_BAD_FILE_SIZE, IFO}, 0},
    };
    for (const auto& c : cases) {
        Bench bench;
        auto file = bench.handle(bench.file(IFO, c.content));
        uint32_t sectors = 0;
        EXPECT_EQ(failureOf([&] {
                      sectors = c.vmg ? ploverdane::checkVmgIdentifier(*file) : ploverdane::checkVtsIdentifier(*file);
                  }),
                  c.failure)
            << c.row;
        EXPECT_EQ(sectors, c.sectors) << c.row;
    }
}

// Too short to hold an identifier: the read fails, with the full name, before
// any size is looked at.
TEST(FilesIdentification, FileShorterThanTheIdentifierFailsInTheRead)
{
    for (const std::string& content : {std::string("DVDVIDEO-VM"), std::string()}) {
        Bench bench;
        TestFile& source = bench.file("VIDEO_TS.IFO", Bytes(content.begin(), content.end()));
        auto file = bench.handle(source);
        EXPECT_EQ(failureOf([&] { ploverdane::checkVmgIdentifier(*file); }), (Failure{ERR_FILE_SYSTEM, source.name}))
            << content.size() << " bytes";
    }
}

TEST(FilesIdentification, ProviderIdIsALeadingPartOfDvdVr01)
{
    const std::string prefix = "DVD-VR01";
    struct Case {
        std::string field; // the 32 bytes at 64, zero-padded
        bool matches;
    };
    std::vector<Case> cases = {
        {std::string(32, '\0'), true},
        {"DVD-VR01", true},
        {"DVD-VR01X", false},
        {"DVD-VR02", false},
        {"dvd-vr01", false},
        {"DVD-VR01" + std::string(24, ' '), false},
        {std::string(32, 'D'), false},
        {std::string("DVD\0-VR99", 9), true}, // the text ends at its first zero
        {"VR01", false},
    };
    for (size_t length = 1; length < prefix.size(); ++length) cases.push_back({prefix.substr(0, length), true});

    for (const Case& c : cases) {
        Bench bench;
        Bytes content = startingWith("DVDVIDEO-VMG", SECTOR);
        pokeBytes(content, 64, c.field);
        // A non-zero byte right behind the field: nothing beyond 32 bytes counts.
        content[96] = 'X';
        auto file = bench.handle(bench.file("VIDEO_TS.IFO", content));
        EXPECT_EQ(ploverdane::matchesVrProvider(*file), c.matches) << '"' << c.field << '"';
    }
}
