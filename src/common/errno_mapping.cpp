/*
 * Translates C runtime error numbers into the library's codes by searching a fixed table from the
 * top, with ERR_FILE_SYSTEM as the fallback.
 */
#include "common/errno_mapping.h"

#include <cerrno>

#include "ploverdane.h"

namespace ploverdane {
namespace {

struct ErrnoCode {
    int errorNumber;
    int32_t code;
};

// Several numbers share a code, EIO and EINVAL both giving ERR_IO, so a code cannot be turned back
// into its number.
const ErrnoCode ERRNO_CODES[] = {
    {EPERM, ERR_ACCESS_DENIED},    {EACCES, ERR_ACCESS_DENIED},   {EBADF, ERR_BAD_HANDLE},
    {EDEADLK, ERR_DEADLOCK},       {EMFILE, ERR_TOO_MANY_OPEN_FILES}, {ENOENT, ERR_FILE_NOT_FOUND},
    {ENFILE, ERR_FILE_NOT_FOUND},  {ENOSPC, ERR_DISK_FULL},       {EIO, ERR_IO},
    {EINVAL, ERR_IO},
};

} // namespace

int32_t errorCodeFromErrno(int errorNumber)
{
    if (errorNumber == 0) return ERR_FILE_SYSTEM;
    for (const ErrnoCode& entry : ERRNO_CODES)
        if (entry.errorNumber == errorNumber) return entry.code;
    return ERR_FILE_SYSTEM;
}

} // namespace ploverdane
