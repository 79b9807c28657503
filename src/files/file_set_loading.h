// Binding a handle to the IFO and BUP file of every domain, and the end of
// the run for all of them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "files/disc_file.h"

namespace ploverdane {

// Slot 0 VIDEO_TS.IFO, 1 VIDEO_TS.BUP, 2t and 2t + 1 the IFO and BUP of
// title set t; a title set that is not present leaves its slots empty.
using HandleList = std::vector<std::unique_ptr<DiscFile>>;

inline std::size_t ifoSlot(uint32_t domain) { return 2u * domain; }
inline std::size_t bupSlot(uint32_t domain) { return 2u * domain + 1u; }

// Fills the list for n title sets and checks that each file exists. Reads,
// opens and measures nothing.
void loadFileSet(PatchContext& context, HandleList& handles, uint8_t titleSetCount);

// Inside the run: a copy that cannot reach its file fails the run.
void flushModifiedCopies(HandleList& handles);

} // namespace ploverdane
