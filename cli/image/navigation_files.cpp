#include "image/navigation_files.h"

#include <algorithm>
#include <cstring>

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

} // namespace

void NavigationFiles::readRange(NavigationFile& file, uint64_t start, uint64_t offset, uint64_t size)
{
    size = std::min<uint64_t>(size, file.bytes.size() - std::min<uint64_t>(offset, file.bytes.size()));
    if (size == 0) return;
    const SectorBytes bytes = image_.readBytes(start * SECTOR_BYTES + offset, size);
    std::memcpy(file.bytes.data() + offset, bytes.data(), bytes.size());
    file.read.emplace_back(offset, size);
}

// A table: its first sector, then as many more as its end address says.
void NavigationFiles::readTable(NavigationFile& file, uint64_t start, size_t sectorField)
{
    const uint32_t sector = bigEndian32At(file.bytes, sectorField);
    const uint64_t offset = uint64_t{sector} * SECTOR_BYTES;
    if (sector == 0 || offset >= file.bytes.size()) return;
    for (const auto& [at, size] : file.read)
        if (at == offset) return; // two fields name the same table
    readRange(file, start, offset, SECTOR_BYTES);
    const uint64_t bytes = uint64_t{bigEndian32At(file.bytes, offset + lastByteOffsetOf(sectorField))} + 1;
    if (bytes > SECTOR_BYTES) {
        const uint64_t sectors = (bytes + SECTOR_BYTES - 1) / SECTOR_BYTES;
        readRange(file, start, offset + SECTOR_BYTES, (sectors - 1) * SECTOR_BYTES);
    }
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
    readRange(file, place.sector, 0, SECTOR_BYTES);
    if (isVmg(name))
        for (size_t field : nav::VMG_TABLE_SECTOR_OFFSETS) readTable(file, place.sector, field);
    else
        for (size_t field : nav::VTS_TABLE_SECTOR_OFFSETS) readTable(file, place.sector, field);
    return read_[name] = std::move(file);
}

} // namespace ploverdane_cli
