// `ploverdane check` on disc images that genisoimage makes of the samples
// and of built sets: what a player finds at every address, in words and in
// JSON, the exit status, and that the image is only ever read; and the same
// damage in a folder and in the image of it, judged alike.
#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>

#include <dvdread/dvd_reader.h>
#include <dvdread/dvd_udf.h>
#include <dvdread/ifo_read.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli/cli_json.h"
#include "cli/cli_runner.h"
#include "support/byte_access.h"
#include "support/dvd_fields.h"
#include "support/set_builder.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t SECTOR = 2048;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs a shell command line; its status.
int shell(const std::string& line) { return std::system((line + " >/dev/null 2>&1").c_str()); }

// genisoimage ARGS -o IMAGE ROOT, where ROOT holds VIDEO_TS.
fs::path makeImage(const fs::path& root, const fs::path& image, const std::string& args)
{
    const int status = shell("genisoimage -quiet " + args + " -o " + quoted(image) + " " + quoted(root));
    EXPECT_EQ(status, 0) << "genisoimage " << args << " failed (scripts/install-deps installs it)";
    return image;
}

// The same written through a pipe with its zero blocks left as holes, for
// images larger than the disk should hold.
fs::path makeSparseImage(const fs::path& root, const fs::path& image, const std::string& args)
{
    const int status = shell("bash -o pipefail -c \"genisoimage -quiet " + args + " -o /dev/stdout " + quoted(root) +
                             " | dd of=" + quoted(image) + " bs=1M conv=sparse iflag=fullblock status=none\"");
    EXPECT_EQ(status, 0);
    return image;
}

// The image's files through libdvdread, as a player's software sees them;
// its messages stay out of the test's output.
extern "C" void quietLog(void*, dvd_logger_level_t, const char*, va_list) {}

struct ReaderClose {
    void operator()(dvd_reader_t* reader) const { DVDClose(reader); }
};
using Reader = std::unique_ptr<dvd_reader_t, ReaderClose>;

Reader openReader(const fs::path& image)
{
    static const dvd_logger_cb logger{quietLog};
    return Reader(DVDOpen2(nullptr, &logger, image.c_str()));
}

uint64_t udfSector(const fs::path& image, const std::string& name)
{
    const Reader reader = openReader(image);
    uint32_t size = 0;
    return reader ? UDFFindFile(reader.get(), ("/VIDEO_TS/" + name).c_str(), &size) : 0;
}

// ifoOpen of the Video Manager and of every title set it lists.
bool libdvdreadOpensEveryIfo(const fs::path& image)
{
    const Reader reader = openReader(image);
    if (!reader) return false;
    ifo_handle_t* vmg = ifoOpen(reader.get(), 0);
    if (vmg == nullptr) return false;
    const int titleSets = vmg->vmgi_mat->vmg_nr_of_title_sets;
    ifoClose(vmg);
    for (int t = 1; t <= titleSets; ++t) {
        ifo_handle_t* vts = ifoOpen(reader.get(), t);
        if (vts == nullptr) return false;
        ifoClose(vts);
    }
    return true;
}

// How many titles lsdvd lists.
int lsdvdTitles(const fs::path& image)
{
    std::FILE* pipe = popen(("lsdvd " + quoted(image) + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return -1;
    int titles = 0;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        if (std::string(line).rfind("Title: ", 0) == 0) ++titles;
    pclose(pipe);
    return titles;
}

std::string digestOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    uint64_t hash = 1469598103934665603ULL;
    for (char c; in.get(c);) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return std::to_string(hash) + ":" + std::to_string(fs::file_size(file));
}

// A sort file for genisoimage that lays the files out in the order a
// DVD-Video set has, without -dvd-video's own layout.
fs::path dvdOrderSortFile(const fs::path& root, const fs::path& sortFile)
{
    const char* order[] = {"VIDEO_TS.IFO", "VIDEO_TS.VOB", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.VOB",
                           "VTS_01_1.VOB", "VTS_01_0.BUP", "VTS_02_0.IFO", "VTS_02_1.VOB", "VTS_02_0.BUP",
                           "VTS_03_0.IFO", "VTS_03_0.VOB", "VTS_03_1.VOB", "VTS_03_0.BUP"};
    std::ofstream out(sortFile);
    int weight = 100;
    for (const char* name : order) out << (root / "VIDEO_TS" / name).string() << ' ' << weight-- << '\n';
    return sortFile;
}

Bytes readRange(const fs::path& file, uint64_t offset, size_t size)
{
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    Bytes bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    return bytes;
}

// A navigation pack as a VOBS starts each cell with: pack header (with
// stuffing bytes after it), system header, PCI packet, and DSI packet with
// nv_pck_lbn = sector; the DSI packet is shorter by the stuffing.
void writeNavigationPack(const fs::path& file, uint64_t offset, uint32_t sector, int stuffing = 0)
{
    std::string pack(SECTOR, '\0');
    auto put = [&](size_t at, std::initializer_list<int> bytes) {
        for (int byte : bytes) pack[at++] = static_cast<char>(byte);
    };
    const size_t s = static_cast<size_t>(stuffing);
    put(0, {0, 0, 1, 0xBA, 0x44});
    pack[13] = static_cast<char>(0xF8 | stuffing);
    for (size_t i = 0; i < s; ++i) pack[0x0E + i] = static_cast<char>(0xFF);
    put(0x0E + s, {0, 0, 1, 0xBB, 0x00, 0x12});
    put(0x26 + s, {0, 0, 1, 0xBF, 0x03, 0xD4, 0x00});
    put(0x400 + s, {0, 0, 1, 0xBF, 0x03, 0xFA - stuffing, 0x01});
    put(0x40B + s,
        {static_cast<int>(sector >> 24), static_cast<int>(sector >> 16 & 0xFF), static_cast<int>(sector >> 8 & 0xFF),
         static_cast<int>(sector & 0xFF)});
    pokeBytes(file, offset, pack);
}

uint32_t bigEndian32(const Bytes& bytes, size_t at)
{
    return uint32_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

// Where cell `cell` of title set 1 starts in the image, read from its IFO
// inside the image; 0 when the image has no such file.
uint64_t titleSet1CellSector(const fs::path& image, unsigned cell)
{
    const uint64_t ifo = udfSector(image, "VTS_01_0.IFO");
    const uint64_t vob = udfSector(image, "VTS_01_1.VOB");
    if (ifo == 0 || vob == 0) return 0;
    const Bytes mat = readRange(image, ifo * SECTOR, SECTOR);
    const Bytes cells = readRange(image, (ifo + bigEndian32(mat, 0xE0)) * SECTOR, SECTOR);
    return vob + bigEndian32(cells, 8 + 12 * (cell - 1) + 4);
}

uint32_t littleEndian32(const Bytes& bytes, size_t at)
{
    return uint32_t{bytes[at]} | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

std::string littleEndian32Bytes(uint32_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF),
            static_cast<char>(value >> 16 & 0xFF), static_cast<char>(value >> 24)};
}

// Where the UDF File Entry of a file lies in the image: the sector before
// the file's data whose descriptor tag is a File Entry (261) and whose
// first allocation descriptor leads to that data. The tag records its own
// sector counted from the partition's start, which gives the partition.
constexpr uint16_t UDF_FILE_ENTRY_TAG = 261;
constexpr size_t UDF_TAG_LOCATION = 12;
constexpr size_t UDF_INFORMATION_LENGTH = 56;
constexpr size_t UDF_EXTENDED_ATTRIBUTES_LENGTH = 168;
constexpr size_t UDF_ALLOCATION_DESCRIPTORS = 176;

uint64_t udfFileEntrySector(const fs::path& image, const std::string& name)
{
    const uint64_t data = udfSector(image, name);
    EXPECT_NE(data, 0u) << name;
    for (uint64_t sector = 0; sector < data; ++sector) {
        const Bytes entry = readRange(image, sector * SECTOR, SECTOR);
        if ((entry[0] | entry[1] << 8) != UDF_FILE_ENTRY_TAG) continue;
        const uint64_t partition = sector - littleEndian32(entry, UDF_TAG_LOCATION);
        const size_t descriptor = UDF_ALLOCATION_DESCRIPTORS + littleEndian32(entry, UDF_EXTENDED_ATTRIBUTES_LENGTH);
        if (descriptor + 8 <= SECTOR && partition + littleEndian32(entry, descriptor + 4) == data) return sector;
    }
    ADD_FAILURE() << "no UDF file entry of " << name;
    return 0;
}

// The File Entry's size and its one extent's length, both set to bytes.
void setUdfFileLength(const fs::path& image, const std::string& name, uint32_t bytes)
{
    const uint64_t sector = udfFileEntrySector(image, name);
    const Bytes entry = readRange(image, sector * SECTOR, SECTOR);
    const size_t descriptor = UDF_ALLOCATION_DESCRIPTORS + littleEndian32(entry, UDF_EXTENDED_ATTRIBUTES_LENGTH);
    pokeBytes(image, sector * SECTOR + UDF_INFORMATION_LENGTH, littleEndian32Bytes(bytes) + std::string(4, '\0'));
    pokeBytes(image, sector * SECTOR + descriptor, littleEndian32Bytes(bytes));
}

// The File Entry's one extent moved to start at a sector of the partition.
void moveUdfFile(const fs::path& image, const std::string& name, uint32_t partitionSector)
{
    const uint64_t sector = udfFileEntrySector(image, name);
    const Bytes entry = readRange(image, sector * SECTOR, SECTOR);
    const size_t descriptor = UDF_ALLOCATION_DESCRIPTORS + littleEndian32(entry, UDF_EXTENDED_ATTRIBUTES_LENGTH);
    pokeBytes(image, sector * SECTOR + descriptor + 4, littleEndian32Bytes(partitionSector));
}

// Title set 1 of the consistent sample, as dvdauthor laid it out: four
// cells, the second at sector 15 of its VOBS and the last at 47.
constexpr unsigned SECOND_CELL = 2, LAST_CELL = 4;

void eraseCellOfTitleSet1(const fs::path& image, unsigned cell)
{
    const uint64_t sector = titleSet1CellSector(image, cell);
    ASSERT_NE(sector, 0u);
    pokeBytes(image, sector * SECTOR, std::string(SECTOR, '\0'));
}

// The ISO 9660 directory record of a file of VIDEO_TS: its byte offset in
// the image (UDF's identifiers carry no ";1").
uint64_t isoRecordOffset(const fs::path& image, const std::string& name)
{
    const Bytes bytes = readFileBytes(image);
    const std::string identifier = name + ";1";
    const auto at = std::search(bytes.begin(), bytes.end(), identifier.begin(), identifier.end());
    constexpr size_t NAME_OFFSET = 33;
    EXPECT_NE(at, bytes.end()) << name;
    if (at == bytes.end()) return 0;
    const uint64_t record = static_cast<uint64_t>(at - bytes.begin()) - NAME_OFFSET;
    EXPECT_EQ(bytes[record + 32], identifier.size());
    return record;
}

// ISO 9660 keeps its numbers both ways round: little-endian, then big.
void pokeBoth32(const fs::path& image, uint64_t offset, uint32_t value)
{
    poke32(image, offset + 4, value);
    const std::string little{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF),
                             static_cast<char>(value >> 16 & 0xFF), static_cast<char>(value >> 24)};
    pokeBytes(image, offset, little);
}

constexpr uint64_t RECORD_SECTOR = 2, RECORD_BYTES = 10, RECORD_FLAGS = 25;

// The ISO 9660 record of name split in two pieces, the first of `sectors`
// sectors and flagged to continue; UDF keeps the file whole.
void splitIsoRecord(const fs::path& image, const std::string& name, uint32_t sectors)
{
    const uint64_t record = isoRecordOffset(image, name);
    ASSERT_NE(record, 0u);
    Bytes bytes = readFileBytes(image);
    const size_t length = bytes[record];
    const uint64_t sectorEnd = (record / SECTOR + 1) * SECTOR;
    ASSERT_EQ(bytes[sectorEnd - length], 0) << "no room for a second record in the directory's sector";
    const Bytes first(bytes.begin() + static_cast<std::ptrdiff_t>(record),
                      bytes.begin() + static_cast<std::ptrdiff_t>(record + length));
    // Every record after it moves on by one record's length.
    std::copy_backward(bytes.begin() + static_cast<std::ptrdiff_t>(record),
                       bytes.begin() + static_cast<std::ptrdiff_t>(sectorEnd - length),
                       bytes.begin() + static_cast<std::ptrdiff_t>(sectorEnd));
    writeFileBytes(image, bytes);
    const uint32_t start = uint32_t{first[2]} | first[3] << 8 | first[4] << 16 | uint32_t{first[5]} << 24;
    const uint32_t size = uint32_t{first[10]} | first[11] << 8 | first[12] << 16 | uint32_t{first[13]} << 24;
    ASSERT_GT(size, sectors * SECTOR);
    pokeBoth32(image, record + RECORD_BYTES, static_cast<uint32_t>(sectors * SECTOR));
    poke8(image, record + RECORD_FLAGS, first[RECORD_FLAGS] | 0x80);
    pokeBoth32(image, record + length + RECORD_SECTOR, start + sectors);
    pokeBoth32(image, record + length + RECORD_BYTES, static_cast<uint32_t>(size - sectors * SECTOR));
}

// The image cut to `sectors` sectors, and the volume size its ISO 9660
// primary descriptor records cut to match: only the files' extents can
// tell that something is missing.
void cutImageAndVolume(const fs::path& image, uint64_t sectors)
{
    constexpr uint64_t VOLUME_SIZE = 16 * SECTOR + 80;
    fs::resize_file(image, sectors * SECTOR);
    pokeBoth32(image, VOLUME_SIZE, static_cast<uint32_t>(sectors));
}

// The sector after the end of a file, as UDF places and sizes it.
uint64_t endOf(const fs::path& image, const std::string& name)
{
    const Reader reader = openReader(image);
    uint32_t size = 0;
    const uint64_t start = reader ? UDFFindFile(reader.get(), ("/VIDEO_TS/" + name).c_str(), &size) : 0;
    return start + (size + SECTOR - 1) / SECTOR;
}

// genisoimage -dvd-video puts the last title set's BUP last.
constexpr const char* LAST_FILE = "VTS_03_0.BUP";

struct ImageCase {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make;
    int status;
    const char* verdict;            // what --json says of the image
    std::vector<const char*> lines; // each appears in the words
    std::vector<const char*> kinds; // the kinds the JSON findings begin with
};

// A copy of the sample in dir/root, the folder that holds VIDEO_TS.
fs::path sampleRoot(const char* sample, const fs::path& dir)
{
    fs::create_directories(dir / "root");
    return copySample(sample, dir / "root");
}

fs::path sampleImage(const fs::path& dir, const char* sample, const std::string& args)
{
    return makeImage(sampleRoot(sample, dir), dir / "disc.iso", args);
}

fs::path fixedStaleImage(const fs::path& dir)
{
    const fs::path root = sampleRoot("stale", dir);
    EXPECT_EQ(runCli({"fix", "--quiet", root.string()}).exitStatus, 0);
    return makeImage(root, dir / "disc.iso", "-dvd-video");
}

const ImageCase IMAGE_CASES[] = {
    {"consistent, -dvd-video",
     [](const fs::path& d) { return sampleImage(d, "consistent", "-dvd-video"); },
     0,
     "plays",
     {"every address lands where it should.", "The image plays."},
     {}},
    {"fixed stale, -dvd-video", fixedStaleImage, 0, "plays", {"The image plays."}, {}},
    {"stale in DVD order",
     [](const fs::path& d) {
         const fs::path root = sampleRoot("stale", d);
         return makeImage(root, d / "disc.iso", "-udf -sort " + quoted(dvdOrderSortFile(root, d / "sort")));
     },
     1,
     "does-not-play",
     {"title 3 points at sector 129; the image puts VTS_02_0.IFO at sector 155",
      "title 4 points at sector 186; the image puts VTS_03_0.IFO at sector 212",
      "title 5 points at sector 186; the image puts VTS_03_0.IFO at sector 212", "The image does not play as it is"},
     {"notAtAddress", "notAtAddress", "notAtAddress"}},
    {"consistent in name order",
     [](const fs::path& d) { return sampleImage(d, "consistent", "-udf"); },
     1,
     "does-not-play",
     {"VIDEO_TS.BUP lies before VIDEO_TS.IFO", "VTS_01_0.BUP lies before VTS_01_0.IFO",
      "VTS_03_0.BUP lies before VTS_03_0.IFO"},
     {}},
    {"consistent without UDF",
     [](const fs::path& d) { return sampleImage(d, "consistent", ""); },
     1,
     "does-not-play",
     {"the image has no UDF file system; DVD players read UDF"},
     {"noUdf"}},
    {"a cell without its navigation pack",
     [](const fs::path& d) {
         const fs::path image = sampleImage(d, "consistent", "-dvd-video");
         eraseCellOfTitleSet1(image, SECOND_CELL);
         return image;
     },
     2,
     "damaged",
     {"cell 2 of title set 1 starts at sector 15 of its VOBS, where the image holds no navigation pack"},
     {"noNavigationPack"}},
    {"the last cell without its navigation pack",
     [](const fs::path& d) {
         const fs::path image = sampleImage(d, "consistent", "-dvd-video");
         eraseCellOfTitleSet1(image, LAST_CELL);
         return image;
     },
     2,
     "damaged",
     {"cell 4 of title set 1 starts at sector 47 of its VOBS, where the image holds no navigation pack"},
     {"noNavigationPack"}},
    // MPEG-2 lets a pack header end in up to 7 stuffing bytes.
    {"navigation packs with stuffing bytes",
     [](const fs::path& d) {
         const fs::path image = sampleImage(d, "consistent", "-dvd-video");
         writeNavigationPack(image, titleSet1CellSector(image, SECOND_CELL) * SECTOR, 15, 1);
         writeNavigationPack(image, titleSet1CellSector(image, LAST_CELL) * SECTOR, 47, 7);
         return image;
     },
     0,
     "plays",
     {"The image plays."},
     {}},
    // The player falls back on a BUP when its IFO cannot be read: the BUP's
    // copy of the addresses is walked too.
    {"a BUP alone points elsewhere",
     [](const fs::path& d) {
         const fs::path root = sampleRoot("consistent", d);
         poke32(root / "VIDEO_TS" / "VTS_02_0.BUP", dvd::vtsi::VTSM_VOBS_SA, 3);
         return makeImage(root, d / "disc.iso", "-dvd-video");
     },
     1,
     "does-not-play",
     {"VTS_02_0.BUP: VTSM_VOBS_SA puts VTS_02_0.VOB at sector "},
     {"noFile"}},
    // VTSI_EA one sector short of the IFO it ends, in the IFO and its BUP.
    {"an IFO longer than its VTSI_EA says",
     [](const fs::path& d) {
         const fs::path root = sampleRoot("consistent", d);
         for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
             const fs::path file = root / "VIDEO_TS" / name;
             poke32(file, dvd::vtsi::VTSI_EA, peek32(file, dvd::vtsi::VTSI_EA) - 1);
         }
         return makeImage(root, d / "disc.iso", "-dvd-video");
     },
     1,
     "does-not-play",
     {"VTSI_EA ends VTS_01_0.IFO at sector 45; the image ends it at sector 46"},
     {"notAtAddress"}},
    {"an ISO 9660 size one byte short of UDF's",
     [](const fs::path& d) {
         const fs::path image = sampleImage(d, "consistent", "-dvd-video");
         pokeBoth32(image, isoRecordOffset(image, "VTS_01_0.IFO") + RECORD_BYTES, 18431);
         return image;
     },
     1,
     "does-not-play",
     {"the ISO 9660 directory gives VTS_01_0.IFO 18\u202F431 bytes; UDF gives it 18\u202F432 bytes"},
     {"fileSystemsDisagree"}},
    {"a title VOB in two ISO 9660 pieces",
     [](const fs::path& d) {
         const fs::path image = sampleImage(d, "consistent", "-dvd-video");
         splitIsoRecord(image, "VTS_01_1.VOB", 30);
         return image;
     },
     1,
     "does-not-play",
     {"the ISO 9660 directory holds VTS_01_1.VOB in 2 pieces"},
     {"splitFile"}},
    {"cut right after its last file",
     [](const fs::path& d) {
         const fs::path image = sampleImage(d, "consistent", "-dvd-video");
         cutImageAndVolume(image, endOf(image, LAST_FILE));
         return image;
     },
     0,
     "plays",
     {"The image plays."},
     {}},
};

} // namespace

TEST(CliImage, SaysWhetherTheImagePlaysInWordsJsonAndExitStatusAndNeverWritesIt)
{
    for (const ImageCase& c : IMAGE_CASES) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path image = c.make(dir.path());
        const std::string before = digestOf(image);

        const CliResult words = runCli({"check", image.string()});
        EXPECT_EQ(words.exitStatus, c.status) << words.err;
        EXPECT_EQ(words.err, "");
        EXPECT_NE(words.out.find("Checked the disc image " + image.string()), std::string::npos) << words.out;
        for (const char* line : c.lines)
            EXPECT_NE(words.out.find(line), std::string::npos) << line << "\n" << words.out;

        const CliResult json = runCli({"check", "--json", image.string()});
        EXPECT_EQ(json.exitStatus, c.status);
        const nlohmann::json document = parseJsonOutput(json.out);
        EXPECT_EQ(document.value("image", ""), fs::absolute(image).string());
        EXPECT_FALSE(document.contains("folder"));
        EXPECT_EQ(document["verdict"], c.verdict);
        EXPECT_EQ(document["player"]["plays"], c.status == 0);
        const nlohmann::json& findings = document["player"]["findings"];
        EXPECT_EQ(findings.empty(), c.status == 0);
        ASSERT_GE(findings.size(), c.kinds.size()) << findings.dump(1);
        for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(findings[i]["kind"], c.kinds[i]);
        EXPECT_EQ(runCli({"check", "--quiet", image.string()}).exitStatus, c.status);
        EXPECT_EQ(digestOf(image), before);
        if (c.status == 0) {
            EXPECT_TRUE(libdvdreadOpensEveryIfo(image));
            EXPECT_EQ(lsdvdTitles(image), 5);
        }
    }
}

// The titles named in JSON as in words, each with the sectors involved.
TEST(CliImage, JsonNamesEachTitleThatPointsElsewhere)
{
    TempDir dir;
    const fs::path root = sampleRoot("stale", dir.path());
    const fs::path image =
        makeImage(root, dir.path() / "disc.iso", "-udf -sort " + quoted(dvdOrderSortFile(root, dir.path() / "sort")));
    const nlohmann::json document = parseJsonOutput(runCli({"check", "--json", image.string()}).out);
    const nlohmann::json& findings = document["player"]["findings"];
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0]["title"], 3);
    EXPECT_EQ(findings[0]["titleSet"], 2);
    EXPECT_EQ(findings[0]["field"], "VTS_SA");
    EXPECT_EQ(findings[0]["sector"], 129);
    EXPECT_EQ(findings[0]["found"], 155);
    EXPECT_EQ(findings[2]["title"], 5);
    // The set's own view is information: the stale title pointers are the
    // changes a fix of the folder would make.
    EXPECT_FALSE(document["changes"].empty());
}

TEST(CliImage, ImagesThatCannotBeReadOrWhoseSetIsRefusedEndWithOneErrorLine)
{
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& dir)> make;
        const char* error; // part of the one line on stderr
    } cases[] = {
        {"truncated",
         [](const fs::path& d) {
             const fs::path image = sampleImage(d, "consistent", "-dvd-video");
             fs::resize_file(image, fs::file_size(image) - 100 * SECTOR);
             return image;
         },
         "the image is cut short"},
        {"cut by one byte",
         [](const fs::path& d) {
             const fs::path image = sampleImage(d, "consistent", "-dvd-video");
             fs::resize_file(image, fs::file_size(image) - 1);
             return image;
         },
         "the image is cut short: its file system spans "},
        {"a file one sector past the image's end",
         [](const fs::path& d) {
             const fs::path image = sampleImage(d, "consistent", "-dvd-video");
             cutImageAndVolume(image, endOf(image, LAST_FILE) - 1);
             return image;
         },
         "the image is cut short: VTS_03_0.BUP would end after "},
        {"not an image",
         [](const fs::path& d) {
             const fs::path file = d / "notes.iso";
             std::ofstream(file) << std::string(300 * SECTOR, 'x');
             return file;
         },
         "not a DVD-Video image"},
        {"empty",
         [](const fs::path& d) {
             std::ofstream(d / "empty.iso");
             return d / "empty.iso";
         },
         "not a DVD-Video image"},
        {"a file of the set missing",
         [](const fs::path& d) {
             const fs::path root = sampleRoot("consistent", d);
             fs::remove(root / "VIDEO_TS" / "VTS_02_0.BUP");
             return makeImage(root, d / "disc.iso", "-udf");
         },
         "VTS_02_0.BUP; in title set 2; the player's view was not walked"},
        {"a BUP's UDF file entry zeroed: the BUP is the one missing",
         [](const fs::path& d) {
             const fs::path image = sampleImage(d, "consistent", "-dvd-video");
             pokeBytes(image, udfFileEntrySector(image, "VTS_01_0.BUP") * SECTOR, std::string(SECTOR, '\0'));
             return image;
         },
         "(error -21, ERR_FILE_MISSING); file VTS_01_0.BUP; in title set 1"},
        {"VIDEO_TS.IFO of length 0 in UDF",
         [](const fs::path& d) {
             const fs::path image = sampleImage(d, "consistent", "-dvd-video");
             setUdfFileLength(image, "VIDEO_TS.IFO", 0);
             return image;
         },
         ": VIDEO_TS.IFO is empty (0 bytes)"},
        {"a file entry past the end of an image of full length",
         [](const fs::path& d) {
             const fs::path image = sampleImage(d, "consistent", "-dvd-video");
             moveUdfFile(image, "VTS_01_0.BUP", 524000);
             return image;
         },
         "the image's UDF file system is damaged: its entry of VTS_01_0.BUP would end after"},
        {"an empty title VOB file",
         [](const fs::path& d) {
             const fs::path root = sampleRoot("consistent", d);
             std::ofstream(root / "VIDEO_TS" / "VTS_01_2.VOB");
             return makeImage(root, d / "disc.iso", "-dvd-video");
         },
         "file VTS_01_2.VOB; in title set 1, title VOB file 2; VTS_01_2.VOB is 0 bytes, an empty file"},
        {"a listed title set without files",
         [](const fs::path& d) {
             const fs::path root = sampleRoot("consistent", d);
             for (const char* name : {"VTS_02_0.IFO", "VTS_02_1.VOB", "VTS_02_0.BUP"})
                 fs::remove(root / "VIDEO_TS" / name);
             return makeImage(root, d / "disc.iso", "-udf");
         },
         "title set 2 is listed in VIDEO_TS.IFO (title 3 plays from it), but none of its files is in the image"},
        {"a cell table past its VOBS",
         [](const fs::path& d) {
             SetPlan plan;
             plan.titleSets = {titleSet({40})};
             plan.titleSets[0].titleCells.claim = 60;
             build(plan, d / "root" / "VIDEO_TS");
             return makeImage(d / "root", d / "disc.iso", "-udf");
         },
         "the player's view was not walked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path image = c.make(dir.path());
        const CliResult result = runCli({"check", image.string()});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        // No path but the image's: the names the run gives the set's files are its own.
        std::string others = result.err;
        for (size_t at; (at = others.find(image.string())) != std::string::npos;)
            others.erase(at, image.string().size());
        EXPECT_EQ(others.find('/'), std::string::npos) << result.err;

        const CliResult json = runCli({"check", "--json", image.string()});
        EXPECT_EQ(json.exitStatus, 2);
        const nlohmann::json document = parseJsonOutput(json.out);
        EXPECT_TRUE(document.contains("image"));
        EXPECT_FALSE(document.contains("folder"));
        EXPECT_TRUE(document.contains("error"));
    }
}

TEST(CliImage, FixAndPackRefuseAnImageAndSayWhatToDo)
{
    TempDir dir;
    const fs::path image = sampleImage(dir.path(), "stale", "-udf");
    const std::string before = digestOf(image);
    const CliResult result = runCli({"fix", image.string()});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err,
              "ploverdane fix: " + image.string() +
                  ": a disc image is never changed: fix the VIDEO_TS folder the image was made from, "
                  "then build the image again (error 103, CLI_DISC_IMAGE)\n");
    EXPECT_EQ(digestOf(image), before);

    // An image is checked as it is laid out: packing it means nothing.
    const CliResult pack = runCli({"check", "--pack", image.string()});
    EXPECT_EQ(pack.exitStatus, 2);
    EXPECT_EQ(pack.out, "");
    EXPECT_NE(pack.err.find("--pack is for a VIDEO_TS folder: a disc image is checked as it is laid out"),
              std::string::npos)
        << pack.err;
}

// The set's files are served to the library from memory: a run names no
// file of its own anywhere, so however it ends nothing is left behind, and
// it needs no temporary folder at all (check -q writes no report either).
TEST(CliImage, NamesNoFileOfItsOwnAndNeedsNoTemporaryFolder)
{
    TempDir dir;
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(tmp);
    const fs::path good = sampleImage(dir.path() / "good", "stale", "-udf");
    const fs::path refused = [&] {
        const fs::path root = sampleRoot("consistent", dir.path() / "bad");
        fs::remove(root / "VIDEO_TS" / "VTS_01_1.VOB");
        return makeImage(root, dir.path() / "bad" / "disc.iso", "-udf");
    }();
    const struct {
        std::vector<std::string> args;
        fs::path tmpdir;
        int status;
        bool reported; // the library wrote its report, which the trace shows
    } runs[] = {
        {{"check", good.string()}, tmp, 1, true},
        {{"check", "--json", good.string()}, tmp, 1, true},
        {{"check", refused.string()}, tmp, 2, true},
        {{"check", "-q", good.string()}, dir.path() / "no-such-folder", 1, false},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.args.back() + " with TMPDIR " + run.tmpdir.string());
        const fs::path trace = dir.path() / "trace";
        fs::remove(trace);
        Environment env = withFaults("", trace);
        env["TMPDIR"] = run.tmpdir.string();
        const CliResult result = runCli(run.args, env);
        EXPECT_EQ(result.exitStatus, run.status) << result.err;
        const std::vector<TracedCall> calls = readTrace(trace);
        EXPECT_EQ(!calls.empty(), run.reported);
        for (const TracedCall& call : calls)
            EXPECT_TRUE(call.call != "unlink" && call.call != "rename" && call.call != "link")
                << call.call << " " << (call.arguments.empty() ? "" : call.arguments[0]);
        EXPECT_TRUE(fs::is_empty(tmp));
    }
}

// An image past 4 GiB: five title VOB files of almost 1 GiB, sparse, each
// starting a cell whose navigation pack lies beyond the 32-bit offsets.
TEST(CliImage, ReadsAnImageLargerThanFourGiB)
{
    TempDir dir;
    SetPlan plan;
    constexpr uint32_t VOB_SECTORS = 524287;
    plan.titleSets = {titleSet({VOB_SECTORS, VOB_SECTORS, VOB_SECTORS, VOB_SECTORS, VOB_SECTORS})};
    const BuiltSet set = build(plan, dir.path() / "root" / "VIDEO_TS");
    const std::vector<fs::path>& vobs = set.titleSet(1).titleVobs;
    for (size_t i = 0; i < vobs.size(); ++i) writeNavigationPack(vobs[i], 0, static_cast<uint32_t>(i * VOB_SECTORS));
    const fs::path image = makeSparseImage(dir.path() / "root", dir.path() / "big.iso", "-dvd-video");
    ASSERT_GT(fs::file_size(image), uint64_t{5} << 30);

    const CliResult result = runCli({"check", image.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("The image plays."), std::string::npos) << result.out;

    // A pack that gives another sector is told apart from none.
    writeNavigationPack(image, (udfSector(image, "VTS_01_5.VOB")) * SECTOR, 7);
    const nlohmann::json document = parseJsonOutput(runCli({"check", "--json", image.string()}).out);
    ASSERT_EQ(document["player"]["findings"].size(), 1u);
    EXPECT_EQ(document["player"]["findings"][0]["kind"], "otherNavigationPack");
    EXPECT_EQ(document["player"]["findings"][0]["found"], 7);
}

namespace {

// A read-only loop device over an image, detached when it goes.
class LoopDevice {
public:
    explicit LoopDevice(const fs::path& image)
    {
        std::FILE* pipe = popen(("losetup -r -f --show " + quoted(image) + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) return;
        char line[256] = {};
        if (std::fgets(line, sizeof line, pipe) != nullptr)
            device_ = std::string(line).substr(0, std::strcspn(line, "\n"));
        if (pclose(pipe) != 0) device_.clear();
    }
    ~LoopDevice()
    {
        if (!device_.empty()) shell("losetup -d " + device_);
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& device() const { return device_; }

private:
    std::string device_;
};

} // namespace

// A disc as a block device: an image behind a read-only loop device.
TEST(CliImage, ChecksABlockDevice)
{
    if (geteuid() != 0) GTEST_SKIP() << "setting up a loop device needs root";
    TempDir dir;
    const fs::path image = sampleImage(dir.path(), "consistent", "-dvd-video");
    const LoopDevice loop(image);
    if (loop.device().empty()) GTEST_SKIP() << "no loop device could be set up (losetup -r failed)";

    const CliResult result = runCli({"check", loop.device()});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("The image plays."), std::string::npos) << result.out;
    const nlohmann::json document = parseJsonOutput(runCli({"check", "--json", loop.device()}).out);
    EXPECT_EQ(document.value("image", ""), loop.device());
    const CliResult fix = runCli({"fix", loop.device()});
    EXPECT_EQ(fix.exitStatus, 2);
    EXPECT_NE(fix.err.find("fix the VIDEO_TS folder the image was made from"), std::string::npos) << fix.err;
}

namespace {

// Where a file of the set lies: in its folder, or at its extent inside an
// image; a damage is written there, so the folder and the image of it carry
// the same bytes.
struct FileAt {
    fs::path file;
    uint64_t offset; // of the set file's first byte in `file`
    uint64_t bytes;
};
using Locate = std::function<FileAt(const std::string& name)>;

Bytes readOf(const Locate& locate, const std::string& name, uint64_t offset, size_t size)
{
    const FileAt at = locate(name);
    return readRange(at.file, at.offset + offset, size);
}

void writeOf(const Locate& locate, const std::string& name, uint64_t offset, const std::string& bytes)
{
    const FileAt at = locate(name);
    pokeBytes(at.file, at.offset + offset, bytes);
}

// The byte `field` of title `title`'s entry in the title search pointer
// table, in VIDEO_TS.IFO and its BUP alike.
std::function<void(const Locate&)> titleByte(unsigned title, size_t field, uint8_t value)
{
    return [=](const Locate& locate) {
        const uint32_t table = bigEndian32(readOf(locate, "VIDEO_TS.IFO", 0, SECTOR), 0xC4);
        for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"})
            writeOf(locate, name, table * SECTOR + 8 + 12 * (title - 1) + field, std::string(1, char(value)));
    };
}

// The first sector of a title set's last cell, as its cell table gives it.
uint32_t lastCellOf(const Locate& locate, const std::string& ifo)
{
    const uint32_t table = bigEndian32(readOf(locate, ifo, 0, SECTOR), 0xE0);
    const Bytes cells = readOf(locate, ifo, uint64_t{table} * SECTOR, SECTOR);
    const uint32_t count = (bigEndian32(cells, 4) + 1 - 8) / 12;
    return bigEndian32(cells, 8 + 12 * (count - 1) + 4);
}

void eraseLastCell(const Locate& locate)
{
    writeOf(locate, "VTS_01_1.VOB", uint64_t{lastCellOf(locate, "VTS_01_0.IFO")} * SECTOR, std::string(SECTOR, '\0'));
}

// Title set 2 (no menu) with its last cell erased and its title VOBs
// recorded one sector late: a fix of the address would only bring a player
// to the erased cell.
void eraseCellBehindAStaleAddress(const Locate& locate)
{
    writeOf(locate, "VTS_02_1.VOB", uint64_t{lastCellOf(locate, "VTS_02_0.IFO")} * SECTOR, std::string(SECTOR, '\0'));
    for (const char* name : {"VTS_02_0.IFO", "VTS_02_0.BUP"}) {
        const uint32_t late = bigEndian32(readOf(locate, name, dvd::vtsi::VTSTT_VOBS_SA, 4), 0) + 1;
        const char bytes[] = {char(late >> 24), char(late >> 16), char(late >> 8), char(late)};
        writeOf(locate, name, dvd::vtsi::VTSTT_VOBS_SA, std::string(bytes, sizeof bytes));
    }
}

// Another VOB dropped in at the same size: its content one sector later.
void shiftTitleVob(const Locate& locate)
{
    const uint64_t bytes = locate("VTS_01_1.VOB").bytes;
    const Bytes content = readOf(locate, "VTS_01_1.VOB", 0, bytes - SECTOR);
    writeOf(locate, "VTS_01_1.VOB", SECTOR, std::string(content.begin(), content.end()));
    writeOf(locate, "VTS_01_1.VOB", 0, std::string(SECTOR, '\0'));
}

// A BUP kept from before the set was authored again: one byte of its
// video attributes, which no fix writes, differs from its IFO's.
void oldBup(const Locate& locate)
{
    const Bytes byte = readOf(locate, "VTS_01_0.BUP", 0x200, 1);
    writeOf(locate, "VTS_01_0.BUP", 0x200, std::string(1, char(byte[0] ^ 0x40)));
}

const std::string CELLS_OF_TITLE_SET_1 =
    "re-author title set 1: the cells of VTS_01_1.VOB do not start where VTS_01_0.IFO says";

struct DamageCase {
    const char* name;
    std::function<void(const Locate&)> damage;
    // The same for the folder and the image of it: exit status, and a line
    // of check's words or error line (and of fix's refusal, for damage).
    int status;
    const char* folderVerdict; // none: a refusal, whose document has "error"
    const char* imageVerdict;
    std::string line;
    bool warned = false; // --json lists a warning
};

const DamageCase DAMAGE_CASES[] = {
    {"a title in title set 0", titleByte(5, 6, 0), 2, "damaged", "damaged",
     "re-author the Video Manager: title 5 is in title set 0, which no player can play"},
    // The library refuses it before any walk: no verdict.
    {"a title in a title set VIDEO_TS.IFO does not list", titleByte(5, 6, 7), 2, nullptr, nullptr,
     "title set not counted in VIDEO_TS.IFO (error -23, ERR_UNLISTED_TITLE_SET)"},
    {"a title beyond its title set's titles", titleByte(5, 7, 9), 2, "damaged", "damaged",
     "title 5 is title 9 of title set 3, which has 2 titles"},
    {"the last cell's first sector erased", eraseLastCell, 2, "damaged", "damaged", CELLS_OF_TITLE_SET_1},
    {"a title VOB one sector later at its size", shiftTitleVob, 2, "damaged", "damaged", CELLS_OF_TITLE_SET_1},
    {"a BUP that is an older copy of its IFO", oldBup, 0, "consistent", "plays",
     "VTS_01_0.BUP is not a copy of VTS_01_0.IFO: 1 byte differs", true},
    {"a cell erased behind a stale title VOB address", eraseCellBehindAStaleAddress, 2, "damaged", "damaged",
     "re-author title set 2: the cells of VTS_02_1.VOB do not start where VTS_02_0.IFO says"},
};

std::set<std::string> namesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

void expectCheckSays(const fs::path& target, const DamageCase& c, const char* verdict)
{
    const CliResult words = runCli({"check", target.string()});
    EXPECT_EQ(words.exitStatus, c.status) << words.out << words.err;
    EXPECT_NE((words.out + words.err).find(c.line), std::string::npos) << words.out << words.err;
    const CliResult json = runCli({"check", "--json", target.string()});
    EXPECT_EQ(json.exitStatus, c.status);
    const nlohmann::json document = parseJsonOutput(json.out);
    if (verdict == nullptr) {
        EXPECT_TRUE(document.contains("error")) << json.out;
    } else {
        EXPECT_EQ(document["verdict"], verdict);
        EXPECT_EQ(document["warnings"].empty(), !c.warned) << document["warnings"].dump(1);
    }
    EXPECT_EQ(runCli({"check", "--quiet", target.string()}).exitStatus, c.status);
}

} // namespace

TEST(CliJudge, DamageInAFolderAndInItsImageGivesOneVerdictAndFixLeavesItAlone)
{
    for (const DamageCase& c : DAMAGE_CASES) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path root = sampleRoot("consistent", dir.path());
        const fs::path image = makeImage(root, dir.path() / "disc.iso", "-dvd-video");
        const fs::path videoTs = root / "VIDEO_TS";
        c.damage([&](const std::string& name) { return FileAt{videoTs / name, 0, fs::file_size(videoTs / name)}; });
        c.damage([&](const std::string& name) {
            const Reader reader = openReader(image);
            uint32_t size = 0;
            const uint64_t sector = reader ? UDFFindFile(reader.get(), ("/VIDEO_TS/" + name).c_str(), &size) : 0;
            EXPECT_NE(sector, 0u) << name;
            return FileAt{image, sector * SECTOR, size};
        });

        expectCheckSays(videoTs, c, c.folderVerdict);
        expectCheckSays(image, c, c.imageVerdict);

        // Nothing changes in the folder, and no backup is made beside it.
        const auto before = folderState(videoTs);
        const std::set<std::string> beside = namesIn(root.parent_path());
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"fix", videoTs.string()}, {"fix", "--backup", videoTs.string()}}) {
            SCOPED_TRACE(args[1]);
            const CliResult fix = runCli(args);
            EXPECT_EQ(fix.exitStatus, c.status) << fix.out << fix.err;
            if (c.status == 2) {
                EXPECT_NE(fix.err.find(c.line), std::string::npos) << fix.err;
            }
            EXPECT_EQ(folderState(videoTs), before);
            EXPECT_EQ(namesIn(root.parent_path()), beside);
        }
    }
}

// Another program rewrites a title VOB while fix runs, after the set was
// judged and before the copies are: the walk of the copies finds the cell
// gone, and nothing is written, no backup either. fix is stopped right
// after it put its --log copy in place, between the two walks.
TEST(CliJudge, AVobChangedWhileFixRunsKeepsItsCopiesFromBeingWritten)
{
    for (const bool backup : {false, true}) {
        SCOPED_TRACE(backup ? "--backup" : "no backup");
        TempDir dir, logs;
        const fs::path root = sampleRoot("stale", dir.path());
        const fs::path videoTs = root / "VIDEO_TS";
        std::vector<std::string> args{"fix", "--log", (logs.path() / "fix.log").string(), videoTs.string()};
        if (backup) args.insert(args.begin() + 1, "--backup");
        CliProcess fix(args, withFaults("rename:1:SIGSTOP"));
        ASSERT_TRUE(fix.waitUntilStopped());
        ASSERT_TRUE(fs::exists(logs.path() / "fix.log")) << "stopped before the log copy was put in place";
        eraseLastCell([&](const std::string& name) {
            return FileAt{videoTs / name, 0, fs::file_size(videoTs / name)};
        });
        const auto changed = folderState(videoTs);
        const std::set<std::string> beside = namesIn(root.parent_path());
        fix.resume();
        const CliResult result = fix.finish();
        EXPECT_EQ(result.exitStatus, 2) << result.out << result.err;
        EXPECT_NE(result.err.find("the fixed files would not play: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("where a disc of the folder holds no navigation pack; nothing was changed"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(folderState(videoTs), changed);
        EXPECT_EQ(namesIn(root.parent_path()), beside);
    }
}
