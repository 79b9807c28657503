#include "files/table_bounds.h"

#include <cstddef>

#include "common/mirvalen_exception.h"
#include "common/structure_fields.h"

namespace ploverdane {
namespace {

// 64-bit: neither a start sector nor an end address may wrap into the file.
bool tableInside(DiscFile& ifo, uint32_t ifoSectors, const TablePointer& table)
{
    const uint32_t sector = ifo.readU32(table.start.offset);
    if (sector == 0) return true; // the IFO has no such table
    if (sector >= ifoSectors) return false;
    if (!table.hasEndAddress) return true;
    const uint64_t tableOffset = uint64_t{sector} * SECTOR_BYTES;
    const uint32_t endAddress = ifo.readU32(tableOffset + table.endAddressOffset);
    return tableOffset + endAddress < uint64_t{ifoSectors} * SECTOR_BYTES;
}

template <std::size_t N>
void checkTables(DiscFile& ifo, uint32_t ifoSectors, const TablePointer (&tables)[N])
{
    for (const TablePointer& table : tables)
        if (!tableInside(ifo, ifoSectors, table)) raiseError(ERR_TABLE_OUTSIDE_FILE, ifo.baseName().c_str());
}

} // namespace

void checkVmgTables(DiscFile& ifo, uint32_t ifoSectors) { checkTables(ifo, ifoSectors, VMGI_TABLES); }

void checkVtsTables(DiscFile& ifo, uint32_t ifoSectors) { checkTables(ifo, ifoSectors, VTSI_TABLES); }

} // namespace ploverdane
