#include "files/identification.h"

#include <cstring>

#include "common/mirvalen_exception.h"
#include "common/structure_fields.h"

namespace ploverdane {
namespace {

uint32_t checkIdentifier(DiscFile& file, const char* identifier)
{
    char bytes[IDENTIFIER_BYTES];
    file.readAt(0, bytes, sizeof bytes);
    if (std::memcmp(bytes, identifier, IDENTIFIER_BYTES) != 0) raiseError(ERR_BAD_IDENTIFIER, file.baseName().c_str());
    return sectorCount(file);
}

// Laid out at its own size, a BUP that is not as long as its IFO would move
// everything after it; written at the IFO's offsets, it would be patched
// where it holds something else, or not at all.
void checkBackup(DiscFile& bup, const char* identifier, uint32_t ifoSectors)
{
    if (checkIdentifier(bup, identifier) != ifoSectors) raiseError(ERR_BUP_SIZE_MISMATCH, bup.baseName().c_str());
}

} // namespace

uint32_t sectorCount(DiscFile& file)
{
    const int64_t size = file.fileSize();
    const bool valid = size > 0 && size % SECTOR_BYTES == 0 && static_cast<uint64_t>(size) <= MAX_FILE_BYTES;
    if (!valid) raiseError(ERR_BAD_FILE_SIZE, file.baseName().c_str());
    return static_cast<uint32_t>(size / SECTOR_BYTES);
}

uint32_t checkVmgIdentifier(DiscFile& file) { return checkIdentifier(file, VMG_IDENTIFIER); }

uint32_t checkVtsIdentifier(DiscFile& file) { return checkIdentifier(file, VTS_IDENTIFIER); }

void checkVmgBackup(DiscFile& bup, uint32_t ifoSectors) { checkBackup(bup, VMG_IDENTIFIER, ifoSectors); }

void checkVtsBackup(DiscFile& bup, uint32_t ifoSectors) { checkBackup(bup, VTS_IDENTIFIER, ifoSectors); }

bool matchesVrProvider(DiscFile& vmgIfo)
{
    char provider[vmgi_mat::PVR_ID.width];
    vmgIfo.readAt(vmgi_mat::PVR_ID.offset, provider, sizeof provider);
    const void* zero = std::memchr(provider, '\0', sizeof provider);
    const std::size_t length = zero ? static_cast<const char*>(zero) - provider : sizeof provider;
    const std::size_t expectedLength = sizeof VR_PROVIDER_ID - 1;
    return length <= expectedLength && std::memcmp(provider, VR_PROVIDER_ID, length) == 0;
}

} // namespace ploverdane
