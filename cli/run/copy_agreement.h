// The library's patch lines are believed only where the copies it handed
// over bear them out: each copy must hold each of its lines' new values at
// their offsets, and no copy may come without a line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/run_report.h"

namespace ploverdane_cli {

struct HandedOverCopy {
    std::string file; // the base name of the file it would replace
    // The big-endian 32-bit word at a byte offset; none past the end.
    std::function<std::optional<uint32_t>(uint32_t offset)> wordAt;
};

HandedOverCopy copyInMemory(std::string file, const std::vector<uint8_t>& bytes);
// The same for size bytes at data, which must outlive the copy.
HandedOverCopy copyInMemory(std::string file, const uint8_t* data, size_t size);

// Throws CommandRefusal (CLI_REPORT_INCOMPLETE) on the first disagreement.
void checkPatchesAgreeWithCopies(const std::vector<PatchLine>& patches, const std::vector<HandedOverCopy>& copies);

} // namespace ploverdane_cli
