// Navigation packs, as a VOBS starts each cell with: a pack header, a
// system header, the PCI packet and the DSI packet whose nv_pck_lbn gives
// the pack's own sector. Built sets get one at each cell's first sector,
// so that a player finds their cells where the cell tables say.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ploverdane_test {

// One sector: the navigation pack of sector `sector` of its VOBS.
std::string navigationPack(uint32_t sector);

// Writes the pack of each cell that the IFO's cell tables (menu and
// title) give into the VOB file that holds its first sector. vobs: the
// domain's files in VOBS order, the menu VOB alone or the title VOB files;
// cells past their end are left out.
void writeCellPacks(const std::vector<std::filesystem::path>& vobs, const std::vector<uint32_t>& cellFirstSectors);

// The first sectors of the cells of the cell table whose sector field is at
// `field` in the MAT of ifo (none when it has no table).
std::vector<uint32_t> cellFirstSectors(const std::vector<uint8_t>& ifo, uint32_t field);

} // namespace ploverdane_test
