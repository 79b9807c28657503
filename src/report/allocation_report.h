// The two tables of the allocation as the log shows it, once with the values
// as read (patched false) and once with the computed ones (patched true):
// every file of every domain in disc order with its size and position, with
// "{gap}" rows where files or domains are not adjacent, and the start/end
// address fields of every IFO.
#pragma once

#include <cstdint>

#include "engine/allocation_table.h"

namespace ploverdane {

// Prints both tables for one mode; an empty table prints nothing, and
// nothing is formatted while no log is open.
void reportAllocation(AllocationTable& table, bool patched);

// Writes the domain's base file name into record.nameBuffer and returns it:
// "VIDEO_TS" for the VMG, "VTS_nn_k" for a title set (fileNumber 0..9),
// "VTS_nn_*" for fileNumber -1, "" for a record of no domain.
char* domainFileName(DomainAllocation& record, int fileNumber);

// One row of the file table; a size of 0 shows "{unknown}" in both size columns.
void logFileRow(const char* fileText, uint32_t rlbn, uint32_t sizeSectors);
// One line of the address table.
void logAddressLine(const char* label, uint32_t value);

void logDomainFiles(DomainAllocation& record, bool patched);
void logDomainAddresses(DomainAllocation& record, bool patched);

} // namespace ploverdane
