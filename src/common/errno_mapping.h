#pragma once

#include <cstdint>

namespace ploverdane {

// The error code for a C runtime error number. Matches by name (EDEADLK and
// friends differ between C runtimes), anything unknown, 0 included, is
// ERR_FILE_SYSTEM.
int32_t errorCodeFromErrno(int errorNumber);

} // namespace ploverdane
