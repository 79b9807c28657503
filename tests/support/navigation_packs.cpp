/*
 * Makes navigation packs and puts them where an IFO's cell table says cells start. The table is
 * read from the IFO's bytes into a list of sectors counted across the whole VOBS, and each sector
 * is then mapped to a file and an offset in it.
 */
#include "support/navigation_packs.h"

#include <initializer_list>

#include "support/byte_access.h"
#include "support/dvd_fields.h"

namespace ploverdane_test {

std::string navigationPack(uint32_t sector)
{
    std::string pack(dvd::SECTOR_BYTES, '\0');
    auto put = [&](size_t at, std::initializer_list<int> bytes) {
        for (int byte : bytes) pack[at++] = static_cast<char>(byte);
    };
    // The lengths chain the parts: the system header ends at 14 + 6 + 18 = 0x26, the PCI packet at
    // 38 + 6 + 980 = 0x400, the DSI packet at 1024 + 6 + 1018 = 2048.
    put(0, {0, 0, 1, 0xBA, 0x44});
    pack[13] = static_cast<char>(0xF8);
    put(0x0E, {0, 0, 1, 0xBB, 0x00, 0x12});
    put(0x26, {0, 0, 1, 0xBF, 0x03, 0xD4, 0x00});
    put(0x400, {0, 0, 1, 0xBF, 0x03, 0xFA, 0x01});
    put(0x40B,
        {static_cast<int>(sector >> 24), static_cast<int>(sector >> 16 & 0xFF), static_cast<int>(sector >> 8 & 0xFF),
         static_cast<int>(sector & 0xFF)});
    return pack;
}

std::vector<uint32_t> cellFirstSectors(const std::vector<uint8_t>& ifo, uint32_t field)
{
    if (field + 4 > ifo.size()) return {};
    const uint64_t table = uint64_t{peek32(ifo, field)} * dvd::SECTOR_BYTES;
    if (table == 0 || table + dvd::cadt::FIRST_CELL > ifo.size()) return {};
    // The end address is the offset of the table's last byte, hence the 1; 64 bits keep 0xFFFFFFFF
    // from wrapping to 0.
    const uint64_t bytes = uint64_t{peek32(ifo, table + dvd::cadt::END_ADDRESS)} + 1;
    std::vector<uint32_t> firsts;
    for (uint64_t entry = table + dvd::cadt::FIRST_CELL;
         entry + dvd::cadt::CELL_BYTES <= table + bytes && entry + dvd::cadt::CELL_BYTES <= ifo.size();
         entry += dvd::cadt::CELL_BYTES)
        firsts.push_back(peek32(ifo, entry + dvd::cadt::FIRST_SECTOR));
    return firsts;
}

void writeCellPacks(const std::vector<std::filesystem::path>& vobs, const std::vector<uint32_t>& cellFirstSectors)
{
    for (uint32_t first : cellFirstSectors) {
        uint64_t start = 0;
        for (const std::filesystem::path& vob : vobs) {
            const uint64_t sectors = std::filesystem::file_size(vob) / dvd::SECTOR_BYTES;
            // With files of 524287 and 1000 sectors, cell sector 524300 falls in the second file,
            // at its sector 13.
            if (first < start + sectors) {
                pokeBytes(vob, (first - start) * dvd::SECTOR_BYTES, navigationPack(first));
                break;
            }
            start += sectors;
        }
    }
}

} // namespace ploverdane_test
