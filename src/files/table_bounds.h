// Every table an IFO points at lies inside that IFO: a file cut short, or a
// pointer gone wrong, is refused before any of its tables is read, instead
// of being laid out from what happens to remain.
#pragma once

#include <cstdint>

#include "files/disc_file.h"

namespace ploverdane {

// Each start sector in the MAT is 0 or below ifoSectors, and each table that
// states its end address ends inside the file; the first that does not
// raises ERR_TABLE_OUTSIDE_FILE with the IFO's base name.
void checkVmgTables(DiscFile& ifo, uint32_t ifoSectors);
void checkVtsTables(DiscFile& ifo, uint32_t ifoSectors);

} // namespace ploverdane
