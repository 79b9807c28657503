// The error code for a C runtime error number, by the SDK header's one
// mapping, which matches the numbers by name (EDEADLK and friends differ
// between C runtimes); anything unknown, 0 included, is ERR_FILE_SYSTEM.
#pragma once

#include <cstdint>

#include "ploverdane.h"

namespace ploverdane {

inline int32_t errorCodeFromErrno(int errorNumber) { return PloverdaneErrorCodeFromErrno(errorNumber); }

} // namespace ploverdane
