/*
 * These operations derive sizes and last sectors from the layout numbers stored in a domain's
 * record, leaving the record unchanged.
 */
#include "engine/allocation_table.h"

#include <numeric>

#include "common/mirvalen_exception.h"
#include "ploverdane.h"

namespace ploverdane {
namespace {

uint32_t chosen(const AddressPair& pair, bool patched) { return pair[patched ? 1 : 0]; }

} // namespace

uint32_t DomainAllocation::ifoSize(bool patched) const
{
    const uint32_t ifoEnd = chosen(ifoEndAddress, patched);
    return ifoEnd == UNSET_ADDRESS ? 0 : ifoEnd + 1;
}

uint32_t DomainAllocation::menuVobEnd(bool patched) const
{
    const uint32_t first = chosen(menuVobStart, patched);
    // A start of 10 with 5 sectors ends at 14. Without the size test, an empty VOB there would end
    // at 9, before its own start.
    if (menuVobSize == 0 || first == UNSET_ADDRESS) return UNSET_ADDRESS;
    return first + menuVobSize - 1;
}

uint32_t DomainAllocation::titleVobsEnd(bool patched) const
{
    const uint32_t total = titleVobsTotal();
    const uint32_t first = chosen(titleVobStart, patched);
    if (total == 0 || first == UNSET_ADDRESS) return UNSET_ADDRESS;
    return first + total - 1;
}

uint32_t DomainAllocation::titleVobSize(uint32_t fileNumber) const
{
    // Zero must be refused too: fileNumber is unsigned, so 0 - 1 would wrap to a huge index.
    if (fileNumber < 1 || fileNumber > MAX_TITLE_VOB_FILES) raiseError(ERR_TOO_MANY_VOB_FILES);
    return titleVobSizes[fileNumber - 1];
}

uint32_t DomainAllocation::titleVobsTotal() const
{
    // The typed zero keeps the sum in uint32_t; a plain 0 would add up in int.
    return std::accumulate(titleVobSizes.begin(), titleVobSizes.end(), uint32_t{0});
}

} // namespace ploverdane
