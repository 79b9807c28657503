// Names for the 32-bit fields that a run rewrites, in the library's own
// "table::field" form, so that the changes check prints read like its log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ploverdane_cli {

// The field at byte offset of an IFO or BUP file whose content (before the
// change) is file; empty for an offset that names no known field.
std::string fieldLabel(const std::vector<uint8_t>& file, uint32_t offset);

// The big-endian 32-bit number at offset; 0 past the end.
uint32_t bigEndian32(const std::vector<uint8_t>& bytes, uint64_t offset);

} // namespace ploverdane_cli
