#include "image/navigation_files.h"

#include <algorithm>
#include <cstring>

#include "base/big_endian.h"
#include "base/host_error.h"

namespace ploverdane_cli {
namespace {

// Far more than the largest IFO file a set has; a damaged file system
// must not make the program allocate gigabytes.
constexpr uint64_t MAX_IFO_BYTES = uint64_t{64} << 20;

// Where VMGI_MAT and VTSI_MAT keep the sectors of their tables.
constexpr size_t VMG_TABLES[] = {0xC4, 0xD8};       // TT_SRPT_SA, VMGM_C_ADT_SA
constexpr size_t VTS_TABLES[] = {0xD8, 0xE0};       // VTSM_C_ADT_SA, VTS_C_ADT_SA
constexpr size_t TABLE_END = 4;                     // the table's last byte, from its start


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
void NavigationFiles::readTable(NavigationFile& file, uint64_t start, uint32_t sector)
{
    const uint64_t offset = uint64_t{sector} * SECTOR_BYTES;
    if (sector == 0 || offset >= file.bytes.size()) return;
    for (const auto& [at, size] : file.read)
        if (at == offset) return; // two fields name the same table
    readRange(file, start, offset, SECTOR_BYTES);
    const uint64_t bytes = uint64_t{bigEndian32At(file.bytes, offset + TABLE_END)} + 1;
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
    for (size_t field : isVmg(name) ? VMG_TABLES : VTS_TABLES) readTable(file, place.sector, bigEndian32At(file.bytes, field));
    return read_[name] = std::move(file);
}

} // namespace ploverdane_cli
