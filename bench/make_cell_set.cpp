// Writes a stale set whose one title set has a title cell address table of
// CELLS cells, for measuring how reading a cell table scales:
//
//     make-cell-set CELLS OUT
//
// OUT/VIDEO_TS gets a Video Manager with one title and title set 1 with nine
// sparse title VOB files of 524,287 sectors. The cells, one sector each, are
// spread evenly over those sectors, the last one ending at the last sector,
// so the table claims exactly the files' total. The IFO holds the table
// (8 million cells: about 96 MB), its BUP is a copy; VTS_EA and the title's
// VTS_SA are stale, so check finds something to fix.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/set_builder.h"

using namespace ploverdane_test;

namespace {

constexpr uint32_t LARGEST_VOB_SECTORS = 524287;
constexpr unsigned TITLE_VOB_FILES = 9;
constexpr uint32_t STALE_ADDRESS = 7;

SetPlan cellSet(uint64_t cellCount)
{
    const uint64_t sectors = uint64_t{LARGEST_VOB_SECTORS} * TITLE_VOB_FILES;
    std::vector<Cell> cells;
    cells.reserve(cellCount);
    for (uint64_t j = 0; j < cellCount; ++j) {
        const auto sector = static_cast<uint32_t>(cellCount == 1 ? sectors - 1 : j * (sectors - 1) / (cellCount - 1));
        cells.push_back(Cell{sector, sector, static_cast<uint16_t>(1 + sector / LARGEST_VOB_SECTORS), 1});
    }
    TitleSetPlan vts = titleSet(std::vector<VobSize>(TITLE_VOB_FILES, LARGEST_VOB_SECTORS));
    const uint64_t tableSectors = (8 + 12 * cellCount + 2047) / 2048;
    vts.ifoSectors = static_cast<uint32_t>(1 + tableSectors);
    vts.titleCells.cells = std::move(cells);
    vts.fields.vtsEa = STALE_ADDRESS;

    SetPlan plan;
    plan.providerId = "PLOVERDANE BENCH";
    plan.titleSets = {std::move(vts)};
    plan.titles = std::vector<Title>{{1, 1, STALE_ADDRESS}};
    return plan;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make-cell-set CELLS OUT\n";
        return 2;
    }
    try {
        const uint64_t cells = std::stoull(argv[1]);
        if (cells == 0 || 8 + 12 * cells > 0x3FFFF800u - 2048) throw std::invalid_argument("cell count out of range");
        const BuiltSet set = build(cellSet(cells), std::filesystem::path(argv[2]) / "VIDEO_TS");
        std::cerr << "make-cell-set: " << set.dir.string() << ": " << cells << " title cells, IFO of "
                  << std::filesystem::file_size(set.titleSet(1).ifo) << " bytes\n";
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "make-cell-set: " << failure.what() << "\n";
        return 1;
    }
}
