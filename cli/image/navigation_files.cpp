#include "image/navigation_files.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/big_endian.h"
#include "base/host_error.h"
#include "judge/navigation_fields.h"

namespace ploverdane_cli {
namespace {

// Far more than the largest IFO file a set has; a damaged file system
// must not make the program allocate gigabytes.
constexpr uint64_t MAX_IFO_BYTES = uint64_t{64} << 20;

namespace nav = navigation;

// Where a table states its last byte: a VOBU address map at its start.
size_t lastByteOffsetOf(size_t sectorField)
{
    const bool map =
        sectorField == nav::MENU_VOBU_ADMAP_SECTOR_OFFSET || sectorField == nav::VTS_VOBU_ADMAP_SECTOR_OFFSET;
    return map ? nav::ADMAP_LAST_BYTE_OFFSET : nav::TABLE_LAST_BYTE_OFFSET;
}

bool isVmg(const std::string& name) { return name.rfind("VIDEO_TS.", 0) == 0; }

// The MAT, and the sector after it, where an IFO file's first table lies
// (the title search pointer table, or the title set's part-of-title
// table): read together.
constexpr uint64_t FIRST_READ_SECTORS = 2;

} // namespace

namespace {

// The sectors of a file wanted and not yet read, in runs of neighbours:
// one read each.
class SectorRuns {
public:
    explicit SectorRuns(uint64_t fileBytes) : read_((fileBytes + SECTOR_BYTES - 1) / SECTOR_BYTES, false) {}

    void want(uint64_t first, uint64_t count)
    {
        for (uint64_t sector = first; sector < first + count && sector < read_.size(); ++sector)
            if (!read_[sector]) wanted_.push_back(sector);
    }

    // first sector and count of each run, the wanted ones then counted as read.
    std::vector<std::pair<uint64_t, uint64_t>> takeRuns()
    {
        std::sort(wanted_.begin(), wanted_.end());
        wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
        std::vector<std::pair<uint64_t, uint64_t>> runs;
        for (uint64_t sector : wanted_) {
            read_[sector] = true;
            if (!runs.empty() && runs.back().first + runs.back().second == sector) ++runs.back().second;
            else runs.emplace_back(sector, 1);
        }
        wanted_.clear();
        return runs;
    }

private:
    std::vector<bool> read_;
    std::vector<uint64_t> wanted_;
};

} // namespace

void NavigationFiles::readRange(NavigationFile& file, uint64_t start, uint64_t offset, uint64_t size)
{
    size = std::min<uint64_t>(size, file.bytes.size() - std::min<uint64_t>(offset, file.bytes.size()));
    if (size == 0) return;
    const SectorBytes bytes = image_.readBytes(start * SECTOR_BYTES + offset, size);
    std::memcpy(file.bytes.data() + offset, bytes.data(), bytes.size());
    file.read.emplace_back(offset, size);
}

// The tables' first sectors, then the rest of each as its end address
// says: neighbouring sectors in one read, each sector once however many
// fields name it.
void NavigationFiles::readTables(NavigationFile& file, uint64_t start, const std::vector<size_t>& sectorFields)
{
    SectorRuns runs(file.bytes.size());
    runs.want(0, FIRST_READ_SECTORS); // already read
    runs.takeRuns();
    std::vector<std::pair<uint64_t, size_t>> tables; // first sector, its field
    for (size_t field : sectorFields) {
        const uint32_t sector = bigEndian32At(file.bytes, field);
        if (sector == 0 || uint64_t{sector} * SECTOR_BYTES >= file.bytes.size()) continue;
        tables.emplace_back(sector, field);
        runs.want(sector, 1);
    }
    for (const auto& [first, count] : runs.takeRuns())
        readRange(file, start, first * SECTOR_BYTES, count * SECTOR_BYTES);
    for (const auto& [sector, field] : tables) {
        const uint64_t offset = sector * SECTOR_BYTES;
        const uint64_t bytes = uint64_t{bigEndian32At(file.bytes, offset + lastByteOffsetOf(field))} + 1;
        if (bytes > SECTOR_BYTES) runs.want(sector + 1, (bytes + SECTOR_BYTES - 1) / SECTOR_BYTES - 1);
    }
    for (const auto& [first, count] : runs.takeRuns())
        readRange(file, start, first * SECTOR_BYTES, count * SECTOR_BYTES);
}

const NavigationFile& NavigationFiles::fileOf(const std::string& name)
{
    if (const auto known = read_.find(name); known != read_.end()) return known->second;
    const auto found = files_.find(name);
    if (found == files_.end()) throw HostError(name + " is not in the image", image_.path());
    const ImageFile& place = found->second;
    if (place.bytes > MAX_IFO_BYTES)
        throw HostError(name + " is too large for an IFO file (" + std::to_string(place.bytes) + " bytes)",
                        image_.path());
    NavigationFile file;
    file.bytes.assign(static_cast<size_t>(place.bytes), 0);
    readRange(file, place.sector, 0, FIRST_READ_SECTORS * SECTOR_BYTES);
    if (isVmg(name))
        readTables(file, place.sector,
                   {std::begin(nav::VMG_TABLE_SECTOR_OFFSETS), std::end(nav::VMG_TABLE_SECTOR_OFFSETS)});
    else
        readTables(file, place.sector,
                   {std::begin(nav::VTS_TABLE_SECTOR_OFFSETS), std::end(nav::VTS_TABLE_SECTOR_OFFSETS)});
    return read_[name] = std::move(file);
}

} // namespace ploverdane_cli
