#pragma once

#include <cstdint>

#include "ploverdane.h"

namespace ploverdane {

// One whole run: everything Mirvalen() does. Never throws.
int32_t runMirvalen(DiscFileSet* fileSet, WorkStorage* storage) noexcept;

// MirvalenGetVersion(): clears flags and errorCode, returns 0x0E01.
uint16_t versionAfterReset();

} // namespace ploverdane
