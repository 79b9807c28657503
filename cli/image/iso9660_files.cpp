/*
 * Finds the files of the VIDEO_TS folder through the ISO 9660 structures of a disc image.
 * primaryVolume scans the volume descriptors for the primary one, whose root record leads to the
 * root directory; directory lists that, and then the VIDEO_TS folder found in it. recordAt decodes
 * and bounds each record, and readIso9660Volume gathers the file records into extents by name.
 * Sizes and sectors taken from the image are checked against its end before a read.
 */
#include "image/iso9660_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ploverdane_cli {
namespace {

constexpr uint64_t FIRST_DESCRIPTOR = 16;
constexpr uint64_t MAX_DESCRIPTORS = 32;
constexpr uint8_t PRIMARY = 1;
constexpr uint8_t TERMINATOR = 255;
constexpr size_t VOLUME_SECTORS = 80;
constexpr size_t ROOT_RECORD = 156;
// More than a folder of 99 title sets needs (about 3000 records of 48 bytes).
constexpr uint32_t MAX_DIRECTORY_SECTORS = 256;

constexpr uint8_t FLAG_DIRECTORY = 0x02;
constexpr uint8_t FLAG_MORE_EXTENTS = 0x80;

struct Record {
    uint32_t sector;
    uint32_t bytes;
    uint8_t flags;
    std::string name;
};

// The top byte is widened first: shifted by 24 as an int, a value of 0x80 or more would not fit.
uint32_t littleEndian32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

// A directory record at p, with at most room bytes to it.
std::optional<Record> recordAt(const uint8_t* p, size_t room)
{
    constexpr size_t NAME_OFFSET = 33;
    // The room is tested first because p[32] is read only once 33 bytes are known to be there. A
    // 14-character name needs 33 + 14 = 47 bytes, so a record length of 48 passes.
    if (room < NAME_OFFSET || p[0] < NAME_OFFSET || p[0] > room || NAME_OFFSET + p[32] > p[0]) return std::nullopt;
    std::string name(reinterpret_cast<const char*>(p + NAME_OFFSET), p[32]);
    // "VIDEO_TS.IFO;1" becomes "VIDEO_TS.IFO", and "README.;1" becomes "README".
    if (const size_t version = name.find(';'); version != std::string::npos) name.erase(version);
    if (!name.empty() && name.back() == '.') name.pop_back();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return Record{littleEndian32(p + 2), littleEndian32(p + 10), p[25], name};
}

// Records never cross a sector's end; a zero length byte pads to it.
std::vector<Record> directory(DiscImage& image, const Record& folder)
{
    const uint32_t sectors = std::min((folder.bytes + SECTOR_BYTES - 1) / SECTOR_BYTES, MAX_DIRECTORY_SECTORS);
    // This has to come before the subtraction below, which would wrap for a folder that starts
    // past the end.
    if (folder.sector >= image.sectorCount()) return {};
    const SectorBytes bytes =
        image.read(folder.sector, std::min<uint64_t>(sectors, image.sectorCount() - folder.sector));
    std::vector<Record> records;
    for (size_t start = 0; start < bytes.size(); start += SECTOR_BYTES) {
        for (size_t at = start; at < start + SECTOR_BYTES && bytes[at] != 0;) {
            const std::optional<Record> record = recordAt(&bytes[at], start + SECTOR_BYTES - at);
            if (!record) return records;
            records.push_back(*record);
            // recordAt has held this length to between 33 and the room left, so the loop moves on
            // and stays within the sector.
            at += bytes[at];
        }
    }
    return records;
}

struct PrimaryVolume {
    uint32_t sectors;
    Record root;
};

std::optional<PrimaryVolume> primaryVolume(DiscImage& image)
{
    for (uint64_t sector = FIRST_DESCRIPTOR; sector < FIRST_DESCRIPTOR + MAX_DESCRIPTORS; ++sector) {
        if (sector >= image.sectorCount()) return std::nullopt;
        const SectorBytes descriptor = image.read(sector, 1);
        if (std::memcmp(&descriptor[1], "CD001", 5) != 0 || descriptor[0] == TERMINATOR) return std::nullopt;
        if (descriptor[0] != PRIMARY) continue;
        const std::optional<Record> root = recordAt(&descriptor[ROOT_RECORD], SECTOR_BYTES - ROOT_RECORD);
        if (!root) return std::nullopt;
        return PrimaryVolume{littleEndian32(&descriptor[VOLUME_SECTORS]), *root};
    }
    return std::nullopt;
}

} // namespace

std::optional<Iso9660Volume> readIso9660Volume(DiscImage& image)
{
    const std::optional<PrimaryVolume> primary = primaryVolume(image);
    if (!primary) return std::nullopt;
    Iso9660Volume volume{primary->sectors, std::nullopt};
    const std::vector<Record> top = directory(image, primary->root);
    const auto videoTs = std::find_if(top.begin(), top.end(), [](const Record& record) {
        return (record.flags & FLAG_DIRECTORY) && record.name == "VIDEO_TS";
    });
    if (videoTs == top.end()) return volume;
    Iso9660Files files;
    bool continues = false;
    std::string previous;
    // Directory records, the folder's own and its parent's among them, are passed over.
    for (const Record& record : directory(image, *videoTs)) {
        if (record.flags & FLAG_DIRECTORY) continue;
        // A file in pieces has a record for each, all flagged but the last.
        std::vector<Iso9660Extent>& extents = files[record.name];
        // Extents add up only while the record before had the same name and the more-extents flag.
        // Otherwise a repeated name starts afresh, so the last one listed wins.
        if (!(continues && record.name == previous)) extents.clear();
        extents.push_back({record.sector, record.bytes});
        continues = record.flags & FLAG_MORE_EXTENTS;
        previous = record.name;
    }
    volume.videoTs = std::move(files);
    return volume;
}

} // namespace ploverdane_cli
