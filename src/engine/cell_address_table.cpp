#include <algorithm>

#include "common/mirvalen_exception.h"
#include "common/structure_fields.h"
#include "engine/reallocation_pass.h"

namespace ploverdane {
namespace {

uint64_t cellLastSectorOffset(uint64_t tableOffset, uint64_t cell)
{
    return tableOffset + c_adt::FIRST_CELL + c_adt::CELL_BYTES * cell + c_adt::CELL_LAST_SECTOR.offset;
}

} // namespace

uint32_t cellTableSectors(DiscFile& ifo, uint32_t tableSector)
{
    if (tableSector == 0) raiseError(ERR_TABLE_MISSING, ifo.baseName().c_str());
    // 64-bit throughout: a broken pointer or end address must not wrap.
    const uint64_t tableOffset = uint64_t{tableSector} * SECTOR_BYTES;
    const uint32_t endAddress = ifo.readU32(tableOffset + c_adt::END_ADDRESS.offset);
    if (endAddress <= c_adt::EMPTY_END_ADDRESS) return 1;
    const uint64_t cells = (uint64_t{endAddress} + 3) / c_adt::CELL_BYTES;
    // A table longer than its file fails at its last cell now, not after
    // millions of reads.
    ifo.readU32(cellLastSectorOffset(tableOffset, cells - 1));
    uint32_t largest = 0;
    for (uint64_t cell = 0; cell < cells; ++cell)
        largest = std::max(largest, ifo.readU32(cellLastSectorOffset(tableOffset, cell)));
    return largest + 1;
}

uint32_t vobFilesNeeded(uint32_t sectors)
{
    return sectors / MAX_FILE_SECTORS + (sectors % MAX_FILE_SECTORS != 0 ? 1 : 0);
}

} // namespace ploverdane
