// The checks the pass applies to the files of the set: a valid size in
// sectors, the identifier of an IFO or BUP, the provider ID.
#pragma once

#include <cstdint>

#include "files/disc_file.h"

namespace ploverdane {

// Sectors of a file that is not empty, whole sectors, and at most one sector
// short of 1 GiB; anything else raises ERR_BAD_FILE_SIZE with the base name.
uint32_t sectorCount(DiscFile& file);

// Identifier first, then the size: a file shorter than the identifier fails
// in the read.
uint32_t checkVmgIdentifier(DiscFile& file);
uint32_t checkVtsIdentifier(DiscFile& file);

// A BUP is a copy of its IFO: the identifier, then a size of exactly
// ifoSectors, else ERR_BUP_SIZE_MISMATCH with the BUP's base name.
void checkVmgBackup(DiscFile& bup, uint32_t ifoSectors);
void checkVtsBackup(DiscFile& bup, uint32_t ifoSectors);

// The provider text (up to its first zero, at most 32 bytes) is a leading
// part of "DVD-VR01", the empty text included.
bool matchesVrProvider(DiscFile& vmgIfo);

} // namespace ploverdane
