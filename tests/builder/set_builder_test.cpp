// The set builder is what every later test trusts to describe a set, so its
// bytes are checked here at their offsets, against hand-worked numbers.
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/expected_layout.h"
#include "support/set_builder.h"
#include "support/temp_dir.h"

namespace ploverdane_test {
namespace {

// Checks the set builder in memory and on disk by comparing its bytes, file names and file sizes
// with numbers worked out by hand. A SetPlan describes the set; buildImage turns it into an image,
// writeImage puts that on disk, and build goes from plan to files. The tests then read fields back
// at fixed offsets, or pass the result through expectedLayout and matchesLayout, which compare
// stored addresses with those the file sizes imply. Later tests override fields, resize files or
// hand in plans that must be refused. On-disk tests use their own TempDir, which has to outlive
// the BuiltSet paths pointing into it.
constexpr uint64_t SECTOR = dvd::SECTOR_BYTES;

// Gives the four bytes as they stand in an IFO, high byte first, in a string that can be compared
// with peekBytes. It relies on poke32 growing the empty buffer to fit the value.
std::string be32(uint32_t value)
{
    Bytes bytes;
    poke32(bytes, 0, value);
    return std::string(bytes.begin(), bytes.end());
}

std::string be16(uint16_t value)
{
    Bytes bytes;
    poke16(bytes, 0, value);
    return std::string(bytes.begin(), bytes.end());
}

// Lists one directory without descending into it. A subdirectory's name would be in the set too,
// so comparing the whole set also catches entries nobody asked for.
std::set<std::string> filesIn(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

TEST(SetBuilder, WorkedExampleHasItsBytesAtTheirOffsets)
{
    TempDir dir;
    const BuiltSet set = build(workedExample(), dir.path());

    const Bytes vmg = readFileBytes(set.vmg.ifo);
    ASSERT_EQ(vmg.size(), 12 * SECTOR);
    EXPECT_EQ(peekBytes(vmg, 0, 12), "DVDVIDEO-VMG");
    // The domain has 12 IFO, 100 menu and 12 BUP sectors, 124 in all. End addresses name the last
    // sector, counted from 0, hence 123 here and 11 for the IFO alone.
    EXPECT_EQ(peek32(vmg, 12), 123u);             // VMG_EA
    EXPECT_EQ(peek32(vmg, 28), 11u);              // VMGI_EA
    EXPECT_EQ(peek16(vmg, 62), 1u);               // VTS_Ns
    EXPECT_EQ(peek32(vmg, 192), 12u);             // VMGM_VOBS_SA
    EXPECT_EQ(peek32(vmg, 196), 1u);              // TT_SRPT_SA
    EXPECT_EQ(peek32(vmg, 216), 2u);              // VMGM_C_ADT_SA
    EXPECT_EQ(peek16(vmg, SECTOR + 0), 1u);       // TT_Ns
    // An 8-byte header and one 12-byte entry make 20 bytes, so the last byte is 19. The entry
    // starts at byte 8 of the table, which puts its VTSN at 14, its VTS_TTN at 15 and its VTS_SA
    // at 16.
    EXPECT_EQ(peek32(vmg, SECTOR + 4), 19u);      // TT_SRPT end address
    EXPECT_EQ(peek8(vmg, SECTOR + 14), 1u);       // VTSN
    EXPECT_EQ(peek8(vmg, SECTOR + 15), 1u);       // VTS_TTN
    EXPECT_EQ(peek32(vmg, SECTOR + 16), 130u);    // VTS_SA, as asked
    EXPECT_EQ(peek32(vmg, 2 * SECTOR + 4), 19u);  // menu C_ADT: one cell
    EXPECT_EQ(peek32(vmg, 2 * SECTOR + 16), 99u); // its last sector

    const Bytes vts = readFileBytes(set.titleSet(1).ifo);
    ASSERT_EQ(vts.size(), 20 * SECTOR);
    EXPECT_EQ(peekBytes(vts, 0, 12), "DVDVIDEO-VTS");
    // This value and the two others marked "as asked" are deliberately stale. The builder must
    // store them as the plan gives them instead of correcting them; the next test works out the
    // right ones.
    EXPECT_EQ(peek32(vts, 12), 525330u);          // VTS_EA, as asked
    EXPECT_EQ(peek32(vts, 28), 19u);              // VTSI_EA
    EXPECT_EQ(peek32(vts, 192), 0u);              // VTSM_VOBS_SA: no menu
    EXPECT_EQ(peek32(vts, 196), 22u);             // VTSTT_VOBS_SA, as asked
    EXPECT_EQ(peek32(vts, 216), 0u);              // VTSM_C_ADT_SA
    EXPECT_EQ(peek32(vts, 224), 1u);              // VTS_C_ADT_SA
    // Two cells end at byte 8 + 2 * 12 - 1 = 31. The second entry starts at byte 20, with its
    // first sector at 24 and its last at 28. Sector numbers run on across the VOB files: 524287
    // sectors fill 0 to 524286, and 1000 more fill 524287 to 525286.
    EXPECT_EQ(peek32(vts, SECTOR + 4), 31u);      // two cells
    EXPECT_EQ(peek32(vts, SECTOR + 16), 524286u); // cell 1 last sector
    EXPECT_EQ(peek32(vts, SECTOR + 24), 524287u); // cell 2 first sector, in the title VOBS as a whole
    EXPECT_EQ(peek32(vts, SECTOR + 28), 525286u); // cell 2 last sector

    EXPECT_EQ(readFileBytes(set.vmg.bup), vmg);
    EXPECT_EQ(readFileBytes(set.titleSet(1).bup), vts);
    EXPECT_EQ(std::filesystem::file_size(*set.vmg.menuVob), 100 * SECTOR);
    EXPECT_EQ(std::filesystem::file_size(set.titleSet(1).titleVobs.at(0)), 524287 * SECTOR);
    EXPECT_EQ(std::filesystem::file_size(set.titleSet(1).titleVobs.at(1)), 1000 * SECTOR);
}

TEST(SetBuilder, WorkedExampleLayoutAndComparison)
{
    TempDir dir;
    const BuiltSet set = build(workedExample(), dir.path());
    const ExpectedLayout layout = expectedLayout(set);

    EXPECT_EQ(layout.vmg.ifoEndAddress, 11u);
    EXPECT_EQ(layout.vmg.menuVobStart, 12u);
    EXPECT_EQ(layout.vmg.endAddress, 123u);
    EXPECT_EQ(layout.vmg.titleVobStart, dvd::UNSET);
    // The title set follows the VMG directly, at 123 + 1. Its own addresses count from its own
    // start: 20 IFO + 525287 VOB + 20 BUP sectors end at 525326, and 124 + 525327 gives the total
    // of 525451.
    EXPECT_EQ(layout.titleSet(1).start, 124u);
    EXPECT_EQ(layout.titleSet(1).ifoEndAddress, 19u);
    EXPECT_EQ(layout.titleSet(1).menuVobStart, 0u);
    EXPECT_EQ(layout.titleSet(1).titleVobStart, 20u);
    EXPECT_EQ(layout.titleSet(1).endAddress, 525326u);
    EXPECT_EQ(layout.totalSectors, 525451u);
    // The layout worked out from the files must equal the one worked out from the plan alone,
    // although the stored fields are stale. Layouts therefore follow sizes, not stored addresses.
    EXPECT_EQ(layout, expectedLayout(workedExample()));

    // The three stale fields, in IFO and BUP alike, and nothing else.
    const ::testing::AssertionResult stale = matchesLayout(set, layout);
    ASSERT_FALSE(stale);
    const std::string message = stale.message();
    for (const char* line :
         {"VIDEO_TS.IFO: TT_SRP#1 VTS_SA is 130, expected 124", "VIDEO_TS.BUP: TT_SRP#1 VTS_SA is 130, expected 124",
          "VTS_01_0.IFO: VTSTT_VOBS_SA is 22, expected 20", "VTS_01_0.BUP: VTSTT_VOBS_SA is 22, expected 20",
          "VTS_01_0.IFO: VTS_EA is 525330, expected 525326", "VTS_01_0.BUP: VTS_EA is 525330, expected 525326"})
        EXPECT_NE(message.find(line), std::string::npos) << line << "\nin: " << message;
    // The message has one line per mismatch, so three fields in two files give six newlines.
    // Without this count, a false extra mismatch would go unnoticed.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 6) << message;

    // Correcting just these three fields, in both copies, must be enough for a match. Byte SECTOR
    // + 16 is the first title's VTS_SA; 196 and 12 are the VTSTT_VOBS_SA and VTS_EA read in the
    // previous test.
    for (const auto& file : {set.vmg.ifo, set.vmg.bup}) poke32(file, SECTOR + 16, 124);
    for (const auto& file : {set.titleSet(1).ifo, set.titleSet(1).bup}) {
        poke32(file, 196, 20);
        poke32(file, 12, 525326);
    }
    EXPECT_TRUE(matchesLayout(set, layout));
}

// VMG with a menu and a BUP larger than its IFO, a title set with menu and two
// title VOBs, an absent one, and one spanning two files with its own IFO
// size; titles that share a title set and one naming VTSN 0.
SetPlan mixedSet(bool lowerCase)
{
    SetPlan plan;
    plan.lowerCaseNames = lowerCase;
    plan.vmg.ifoSectors = 4;
    plan.vmg.bupSectors = 5;
    plan.vmg.menuVob = 10;
    // The arguments of titleSet are the title VOB sizes, the menu size and the IFO size, in
    // sectors. The absent set keeps its place in the list, so the third entry is still VTS_03.
    plan.titleSets = {titleSet({100, 200}, 7), absentTitleSet(), titleSet({524287, 1}, std::nullopt, 5)};
    plan.titleSets[2].bupSectors = 6;
    plan.titles = {Title{1, 1, std::nullopt}, Title{1, 2, std::nullopt}, Title{2, 1, std::nullopt},
                   Title{3, 1, std::nullopt}, Title{0, 1, std::nullopt}};
    return plan;
}

TEST(SetBuilder, ConsistentSetMatchesTheHandWorkedLayout)
{
    // Stands in for title set 2, so that a position in the vector stays the title set number minus
    // one.
    DomainLayout notPresent;
    notPresent.present = false;
    ExpectedLayout worked;
    // The values run: present, start, end address, IFO end, menu start, title start, IFO sectors,
    // menu sectors, title VOB sectors, BUP sectors. For the VMG, 4 + 10 + 5 = 19 sectors end at
    // 18, so the next domain starts at 19.
    worked.vmg = {true, 0, 18, 3, 4, dvd::UNSET, 4, 10, {}, 5};
    // Title set 1 has 3 + 7 + 300 + 3 = 313 sectors and ends at 312 from its start. The absent set
    // takes no room, so title set 3 starts at 19 + 313 = 332. Its 5 + 524288 + 6 = 524299 sectors
    // end at 524298.
    worked.titleSets = {
        {true, 19, 312, 2, 3, 10, 3, 7, {100, 200}, 3}, notPresent, {true, 332, 524298, 4, 0, 5, 5, 0, {524287, 1}, 6}};
    worked.totalSectors = 332 + 524299;
    EXPECT_EQ(expectedLayout(mixedSet(false)), worked);

    for (bool lowerCase : {false, true}) {
        SCOPED_TRACE(lowerCase ? "lower-case names" : "upper-case names");
        TempDir dir;
        const BuiltSet set = build(mixedSet(lowerCase), dir.path());

        std::set<std::string> names{"VIDEO_TS.IFO", "VIDEO_TS.VOB", "VIDEO_TS.BUP", "VTS_01_0.IFO",
                                    "VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_01_2.VOB", "VTS_01_0.BUP",
                                    "VTS_03_0.IFO", "VTS_03_1.VOB", "VTS_03_2.VOB", "VTS_03_0.BUP"};
        if (lowerCase) {
            std::set<std::string> lower;
            for (std::string name : names) {
                // The cast matters because std::tolower is undefined for negative values other
                // than EOF, and plain char may be signed.
                for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                lower.insert(name);
            }
            names = lower;
        }
        EXPECT_EQ(filesIn(dir.path()), names);
        EXPECT_FALSE(set.titleSet(2).present);

        EXPECT_EQ(expectedLayout(set), worked);
        EXPECT_TRUE(matchesLayout(set, worked));

        const StoredFields vmg = readStoredFields(set.vmg.ifo);
        EXPECT_TRUE(vmg.isVmg);
        // The absent title set still counts: the field holds the highest title set number, not how
        // many sets have files.
        EXPECT_EQ(vmg.vtsNs, 3u);
        EXPECT_EQ(vmg.menuCellClaim, std::optional<uint32_t>(10));
        ASSERT_EQ(vmg.titles.size(), 5u);
        // Titles 1 and 2 share title set 1 at sector 19, and title 4 names title set 3 at 332.
        // Title 3 names the absent set and title 5 names VTSN 0; neither has a start, so both
        // store 0.
        const uint32_t starts[] = {19, 19, 0, 332, 0};
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(vmg.titles[i].vtsSa, starts[i]) << "title " << i + 1;
        EXPECT_EQ(vmg.titles[1].vtsTtn, 2u);

        const StoredFields vts1 = readStoredFields(set.titleSet(1).ifo);
        EXPECT_EQ(vts1.menuCellClaim, std::optional<uint32_t>(7));
        EXPECT_EQ(vts1.titleCellClaim, std::optional<uint32_t>(300));
        EXPECT_EQ(vts1.menuCellTableSector, 2u);
        // Read from the BUP, which is one sector longer than its IFO: the extra length must not
        // disturb the tables. The claim is 524287 + 1 sectors over both files.
        EXPECT_EQ(readStoredFields(set.titleSet(3).bup).titleCellClaim, std::optional<uint32_t>(524288));
        EXPECT_EQ(std::filesystem::file_size(set.titleSet(3).bup), 6 * SECTOR);
    }
}

TEST(SetBuilder, ResizedVobShowsInTheLayoutOfTheFiles)
{
    TempDir dir;
    const BuiltSet set = build(mixedSet(false), dir.path());
    // The second title VOB grows from 200 to 250 sectors after the IFOs were written. Title set 1
    // then ends at 312 + 50 = 362 and title set 3 moves to 332 + 50 = 382, while the stored fields
    // keep the old numbers.
    resizeFile(set.titleSet(1).titleVobs.at(1), 250 * SECTOR);

    const ExpectedLayout layout = expectedLayout(set);
    EXPECT_EQ(layout.titleSet(1).endAddress, 362u);
    EXPECT_EQ(layout.titleSet(3).start, 382u);
    const ::testing::AssertionResult stale = matchesLayout(set, layout);
    ASSERT_FALSE(stale);
    EXPECT_NE(std::string(stale.message()).find("VTS_01_0.IFO: VTS_EA is 312, expected 362"), std::string::npos);
    EXPECT_NE(std::string(stale.message()).find("VIDEO_TS.BUP: TT_SRP#4 VTS_SA is 332, expected 382"),
              std::string::npos);
}

TEST(SetBuilder, InMemoryImageEqualsTheFilesOnDisk)
{
    TempDir dir;
    const SetImage image = buildImage(mixedSet(false));
    const BuiltSet set = writeImage(image, dir.path());
    for (const auto& [name, bytes] : image.infoFileBytes) EXPECT_EQ(readFileBytes(dir.path() / name), bytes) << name;
    for (const auto& [name, size] : image.vobSizes) EXPECT_EQ(std::filesystem::file_size(dir.path() / name), size);
    // The loops above prove that the image's files are on disk; equal counts prove that nothing
    // else is.
    EXPECT_EQ(image.infoFileBytes.size() + image.vobSizes.size(), filesIn(dir.path()).size());
    EXPECT_EQ(expectedLayout(image), expectedLayout(set));
    EXPECT_TRUE(matchesLayout(image, expectedLayout(image)));
}

TEST(SetBuilder, VobFilesAreSparseAndTakeByteSizes)
{
    struct Case {
        VobSize size;
        uint64_t bytes;
    };
    // VobSize::bytes takes a length in bytes, while a bare number means sectors: 524287 * 2048 =
    // 0x3FFFF800. The sizes include an empty file, a partial last sector and one past 4 GiB, where
    // a 32-bit length would wrap.
    const Case cases[] = {
        {VobSize::bytes(0), 0},
        {VobSize::bytes(2049), 2049},
        {VobSize::bytes(uint64_t{1} << 30), uint64_t{1} << 30},
        {VobSize::bytes((uint64_t{4} << 30) + 2048), (uint64_t{4} << 30) + 2048},
        {524287, 0x3FFFF800},
    };
    SetPlan plan;
    plan.titleSets = {TitleSetPlan{}};
    // These are appended after the 4-sector VOB a default TitleSetPlan already has. That is why
    // the checks below look at index i + 1 and the claim sum starts with 4.
    for (const Case& c : cases) plan.titleSets[0].titleVobs.push_back(c.size);

    TempDir dir;
    const BuiltSet set = build(plan, dir.path());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::filesystem::path& vob = set.titleSet(1).titleVobs.at(i + 1);
        EXPECT_EQ(std::filesystem::file_size(vob), cases[i].bytes) << vob;
#if !defined(_WIN32)
        // Windows reserves the clusters of an extended file unless it is
        // marked sparse (and wine reports them reserved): the size is all
        // that can be checked there.
        struct stat info {};
        ASSERT_EQ(stat(vob.c_str(), &info), 0);
        // st_blocks counts units of 512 bytes whatever the file system's block size. The limit of
        // 64 KiB leaves room for metadata, yet a file with its data really written would exceed it
        // by far.
        EXPECT_LT(uint64_t(info.st_blocks) * 512, uint64_t{64} << 10) << vob << " takes disk space";
#endif
    }
    // Cells claim whole sectors, rounded down: 4 + 0 + 1 + 524288 + 2097153 + 524287.
    EXPECT_EQ(readStoredFields(set.titleSet(1).ifo).titleCellClaim, std::optional<uint32_t>(3145733));
}

// Each override must change its own bytes, in IFO and BUP, and no others.
TEST(SetBuilder, OverridesLandAtTheirBytes)
{
    struct Case {
        const char* name;
        std::function<void(SetPlan&)> apply;
        bool inVmg;
        uint64_t offset;
        std::string bytes;
    };
    // A claim is a number of sectors, but the table stores the last sector, one less: 0x10000 is
    // written as 0xFFFF, and a claim of 0 wraps to 0xFFFFFFFF. Index 1 in titleSets is title set
    // 2, the one the loop below inspects.
    const Case cases[] = {
        {"VMG_EA", [](SetPlan& s) { s.vmg.fields.vmgEa = 0x01020304; }, true, 12, be32(0x01020304)},
        {"VMGI_EA", [](SetPlan& s) { s.vmg.fields.vmgiEa = 0xA1B2C3D4; }, true, 28, be32(0xA1B2C3D4)},
        {"VTS_Ns", [](SetPlan& s) { s.vmg.fields.vtsNs = 0x1234; }, true, 62, be16(0x1234)},
        {"VMGM_VOBS_SA", [](SetPlan& s) { s.vmg.fields.vmgmVobsSa = 0; }, true, 192, be32(0)},
        {"TT_SRPT_SA", [](SetPlan& s) { s.vmg.fields.ttSrptSa = 0; }, true, 196, be32(0)},
        {"VMGM_C_ADT_SA", [](SetPlan& s) { s.vmg.fields.vmgmCAdtSa = 0x55667788; }, true, 216, be32(0x55667788)},
        {"PVR_ID", [](SetPlan& s) { s.providerId = "DVD-VR01"; }, true, 64, "DVD-VR01"},
        {"VMG identifier", [](SetPlan& s) { s.vmg.identifier = "DVDVIDEO-VTS"; }, true, 0, "DVDVIDEO-VTS"},
        {"TT_Ns", [](SetPlan& s) { s.vmg.fields.ttNs = 0xBEEF; }, true, SECTOR, be16(0xBEEF)},
        {"VTS_SA of title 2",
         [](SetPlan& s) {
             // The base plan lists no titles, so this passes only if the builder's default table
             // equals titles {1, 1} and {2, 1}. Otherwise other bytes would differ too. The second
             // entry starts at byte 8 + 12 = 20, and its VTS_SA is 8 further on, at 28.
             s.titles = {Title{1, 1, std::nullopt}, Title{2, 1, 0x0A0B0C0D}};
         },
         true, SECTOR + 28, be32(0x0A0B0C0D)},
        {"menu claim", [](SetPlan& s) { s.vmg.menuCells.claim = 0x10000; }, true, 2 * SECTOR + 16, be32(0xFFFF)},
        {"VTS_EA", [](SetPlan& s) { s.titleSets[1].fields.vtsEa = 0x01020304; }, false, 12, be32(0x01020304)},
        {"VTSI_EA", [](SetPlan& s) { s.titleSets[1].fields.vtsiEa = 0xA1B2C3D4; }, false, 28, be32(0xA1B2C3D4)},
        {"VTSM_VOBS_SA", [](SetPlan& s) { s.titleSets[1].fields.vtsmVobsSa = 0xFFFFFFFF; }, false, 192,
         be32(0xFFFFFFFF)},
        {"VTSTT_VOBS_SA", [](SetPlan& s) { s.titleSets[1].fields.vtsttVobsSa = 0x11223344; }, false, 196,
         be32(0x11223344)},
        {"VTSM_C_ADT_SA", [](SetPlan& s) { s.titleSets[1].fields.vtsmCAdtSa = 0; }, false, 216, be32(0)},
        {"VTS_C_ADT_SA", [](SetPlan& s) { s.titleSets[1].fields.vtsCAdtSa = 0; }, false, 224, be32(0)},
        {"VTS identifier", [](SetPlan& s) { s.titleSets[1].identifier = "DVDVIDEO-VMX"; }, false, 0, "DVDVIDEO-VMX"},
        {"title cells end address", [](SetPlan& s) { s.titleSets[1].titleCells.endAddress = 8; }, false, SECTOR + 4,
         be32(8)},
        {"title claim", [](SetPlan& s) { s.titleSets[1].titleCells.claim = 0; }, false, SECTOR + 16, be32(0xFFFFFFFF)},
    };

    SetPlan base;
    // The menus in the VMG and in title set 2 make the builder write menu cell tables, which the
    // menu claim and C_ADT cases need.
    base.vmg.menuVob = 3;
    base.titleSets = {TitleSetPlan{}, titleSet({9}, 2)};
    const SetImage plain = buildImage(base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPlan plan = base;
        c.apply(plan);
        const SetImage changed = buildImage(plan);
        const DomainFiles& domain = c.inVmg ? changed.vmg : changed.titleSet(2);
        for (const auto& file : {domain.ifo, domain.bup}) {
            const Bytes& before = plain.bytesOf(file);
            const Bytes& after = changed.bytesOf(file);
            // Must hold before the loop below, which indexes both buffers by the size of the
            // changed one.
            ASSERT_EQ(after.size(), before.size()) << file;
            EXPECT_EQ(peekBytes(after, c.offset, c.bytes.size()), c.bytes) << file;
            for (uint64_t i = 0; i < after.size(); ++i) {
                if (i >= c.offset && i < c.offset + c.bytes.size()) continue;
                ASSERT_EQ(after[i], before[i]) << file << " changed at byte " << i;
            }
        }
    }
}

TEST(SetBuilder, BupIdentifierAndPokesTouchOnlyTheirFile)
{
    SetPlan plan;
    plan.titleSets = {TitleSetPlan{}};
    plan.titleSets[0].bupIdentifier = "DVDVIDEO-VMG";
    TempDir dir;
    const BuiltSet set = build(plan, dir.path());
    EXPECT_EQ(readStoredFields(set.titleSet(1).ifo).identifier, "DVDVIDEO-VTS");
    EXPECT_EQ(readStoredFields(set.titleSet(1).bup).identifier, "DVDVIDEO-VMG");

    const Bytes before = readFileBytes(set.vmg.ifo);
    poke32(set.vmg.ifo, 28, 0xCAFEF00D);
    // The same poke on a copy in memory gives the expected contents, so the comparison shows that
    // the file version changes those four bytes and nothing else. The BUP must stay as it was.
    Bytes expected = before;
    poke32(expected, 28, 0xCAFEF00D);
    EXPECT_EQ(readFileBytes(set.vmg.ifo), expected);
    EXPECT_EQ(peek32(set.vmg.ifo, 28), 0xCAFEF00Du);
    EXPECT_EQ(readFileBytes(set.vmg.bup), before);

    resizeFile(set.vmg.ifo, 2049);
    EXPECT_EQ(std::filesystem::file_size(set.vmg.ifo), 2049u);
    // Too short to hold the fields, which reach beyond byte 100. The reader must throw instead of
    // reading past the end.
    EXPECT_THROW(readStoredFields(Bytes(100)), std::out_of_range);
}

// A table of n cells ends at byte 12n + 7 and counts its VOB IDs.
TEST(SetBuilder, CellTablesFollowTheEndAddressFormula)
{
    struct Case {
        const char* name;
        std::vector<VobSize> titleVobs;
        std::optional<std::vector<Cell>> cells;
        uint32_t cellCount;
        uint32_t claim;
    };
    // 200 cells need 8 + 200 * 12 = 2408 bytes, more than one 2048-byte sector. Two neighbouring
    // cells share a VOB ID, giving 100 IDs, and the last cell ends at sector 1999, for a claim of
    // 2000.
    std::vector<Cell> many;
    for (uint32_t k = 0; k < 200; ++k) many.push_back(Cell{k * 10, k * 10 + 9, static_cast<uint16_t>(k / 2 + 1), 1});
    // The claim is the highest last sector plus one, wherever that cell stands in the table, as
    // "largest cell first" shows. An empty VOB adds no cell, so 5 + 0 + 7 + 9 gives 3 cells and 21
    // sectors. With no cells at all the claim still reads as 1.
    const Case cases[] = {
        {"no title VOB", {}, std::nullopt, 0, 1},
        {"one", {5}, std::nullopt, 1, 5},
        {"empty file skipped", {5, 0, 7, 9}, std::nullopt, 3, 21},
        {"largest cell first", {2000}, std::vector<Cell>{{0, 1999}, {0, 9}}, 2, 2000},
        {"two sectors of cells", {2000}, many, 200, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPlan plan;
        plan.titleSets = {titleSet(c.titleVobs)};
        plan.titleSets[0].titleCells.cells = c.cells;
        const Bytes ifo = buildImage(plan).bytesOf("VTS_01_0.IFO");
        EXPECT_EQ(peek32(ifo, SECTOR + 4), 12 * c.cellCount + 7);
        // A set, because the header counts distinct VOB IDs while several cells may share one.
        // Entries are 12 bytes long, start at byte 8 and begin with the ID.
        std::set<uint16_t> vobIds;
        for (uint32_t k = 0; k < c.cellCount; ++k) vobIds.insert(peek16(ifo, SECTOR + 8 + 12 * k));
        EXPECT_EQ(peek16(ifo, SECTOR), vobIds.size());
        EXPECT_EQ(cellTableClaim(ifo, 1), c.claim);
    }
    // Places the menu cell table at sector 5 of an 8-sector IFO, away from its usual sector 2. The
    // reader has to follow the stored pointer to find it.
    SetPlan placed;
    placed.titleSets = {titleSet({4}, 6, 8)};
    placed.titleSets[0].menuCells.sector = 5;
    const StoredFields fields = readStoredFields(buildImage(placed).bytesOf("VTS_01_0.IFO"));
    EXPECT_EQ(fields.menuCellTableSector, 5u);
    EXPECT_EQ(fields.menuCellClaim, std::optional<uint32_t>(6));
}

TEST(SetBuilder, RefusesDescriptionsThatCannotBeWritten)
{
    const std::pair<const char*, std::function<void(SetPlan&)>> cases[] = {
        {"VMG tables past a 2-sector IFO", [](SetPlan& s) { s.vmg.ifoSectors = 2; }},
        {"title cells past the IFO",
         [](SetPlan& s) {
             // The cells take two sectors. With the MAT and the menu cell table that makes four,
             // one more than the default IFO of three.
             s.titleSets[0].titleCells.cells = std::vector<Cell>(200, Cell{0, 1});
         }},
        {"provider ID of 33 bytes", [](SetPlan& s) { s.providerId = std::string(33, 'x'); }},
        {"claim and cells",
         [](SetPlan& s) {
             // The cell list is empty but present, and that already conflicts with the claim of 4.
             s.titleSets[0].titleCells = {4, std::vector<Cell>{}, {}, {}};
         }},
        {"table over the MAT", [](SetPlan& s) { s.vmg.ttSrptSector = 0; }},
        {"tables on one sector", [](SetPlan& s) { s.titleSets[0].menuCells.sector = 1; }},
    };
    for (const auto& [name, apply] : cases) {
        SCOPED_TRACE(name);
        SetPlan plan;
        // Both menus are needed: without them there would be no menu cell table to run past the
        // 2-sector VMG IFO or to collide with the title cells on sector 1.
        plan.vmg.menuVob = 1;
        plan.titleSets = {titleSet({1}, 1)};
        apply(plan);
        EXPECT_THROW(buildImage(plan), std::invalid_argument);
    }

    // With allowTruncatedTables the same kind of overflow is accepted and the file is cut at its
    // size. TT_SRPT_SA still says 1, beyond the single sector 0, and reading the file must give an
    // empty title list instead of throwing.
    SetPlan cut;
    cut.vmg.ifoSectors = 1;
    cut.vmg.allowTruncatedTables = true;
    const Bytes ifo = buildImage(cut).bytesOf("VIDEO_TS.IFO");
    EXPECT_EQ(ifo.size(), SECTOR);
    EXPECT_EQ(peek32(ifo, 196), 1u);
    EXPECT_TRUE(readStoredFields(ifo).titles.empty());
}

} // namespace
} // namespace ploverdane_test
