// The heart of the library: lay the set out contiguously, check the files
// against what the IFO files describe, and queue a change for every stored
// address that differs. It writes nothing and prints nothing: the run frame
// then reports, applies the queue and reports again.
#pragma once

#include <cstdint>

#include "engine/allocation_table.h"
#include "engine/patch_list.h"
#include "files/file_set_loading.h"

namespace ploverdane {

void runReallocationPass(PatchContext& context, HandleList& handles, uint8_t hostTitleSetCount, AllocationTable& table,
                         PatchList& patches);

// Sectors a cell address table claims for its VOBS: the largest last sector
// of its cells + 1, or 1 for a table without cells.
uint32_t cellTableSectors(DiscFile& ifo, uint32_t tableSector);

// Title VOB files needed for that many sectors, one per 0x7FFFF.
uint32_t vobFilesNeeded(uint32_t sectors);

} // namespace ploverdane
