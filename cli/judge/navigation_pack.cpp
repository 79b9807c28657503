#include "judge/navigation_pack.h"

#include "base/big_endian.h"
#include "judge/navigation_fields.h"

namespace ploverdane_cli {
namespace {

constexpr uint8_t PACK_START = 0xBA;
constexpr uint8_t SYSTEM_HEADER = 0xBB;
constexpr uint8_t PRIVATE_STREAM_2 = 0xBF;
constexpr uint8_t PCI_SUBSTREAM = 0x00;
constexpr uint8_t DSI_SUBSTREAM = 0x01;
constexpr size_t MPEG2_PACK_HEADER = 14;
constexpr size_t PACKET_HEADER = 6; // start code and length

bool startCodeAt(const uint8_t* sector, size_t at, uint8_t id)
{
    return at + 4 <= SECTOR_BYTES && sector[at] == 0 && sector[at + 1] == 0 && sector[at + 2] == 1 &&
        sector[at + 3] == id;
}

// The packet with this start code at `at`: where the next one starts, or
// none when the packet is not there or does not fit the sector.
std::optional<size_t> packetAt(const uint8_t* sector, size_t at, uint8_t id)
{
    if (!startCodeAt(sector, at, id) || at + PACKET_HEADER > SECTOR_BYTES) return std::nullopt;
    const size_t end = at + PACKET_HEADER + (size_t{sector[at + 4]} << 8 | sector[at + 5]);
    if (end <= at + PACKET_HEADER || end > SECTOR_BYTES) return std::nullopt;
    return end;
}

} // namespace

std::optional<uint32_t> navigationPackSector(const uint8_t* sector)
{
    // An MPEG-2 pack header: the marker bits 01 after the start code.
    if (!startCodeAt(sector, 0, PACK_START) || (sector[4] & 0xC0) != 0x40) return std::nullopt;
    const size_t system = MPEG2_PACK_HEADER + (sector[13] & 0x07);
    const std::optional<size_t> pci = packetAt(sector, system, SYSTEM_HEADER);
    if (!pci) return std::nullopt;
    const std::optional<size_t> dsi = packetAt(sector, *pci, PRIVATE_STREAM_2);
    if (!dsi || sector[*pci + PACKET_HEADER] != PCI_SUBSTREAM) return std::nullopt;
    const std::optional<size_t> end = packetAt(sector, *dsi, PRIVATE_STREAM_2);
    const size_t field = *dsi + PACKET_HEADER + 1 + navigation::DSI_NV_PCK_LBN_OFFSET;
    if (!end || sector[*dsi + PACKET_HEADER] != DSI_SUBSTREAM || field + 4 > *end) return std::nullopt;
    return bigEndian32(sector + field);
}

} // namespace ploverdane_cli
