/*
 * Supplies the seek, size and positioned-read entries of the operations table, once for Windows
 * and once for POSIX, with 64-bit offsets in the interface. Both variants report failure alike: a
 * nonzero seek result, a size of -1 or a short byte count. The reason stays in errno, so callers
 * clear it beforehand to tell a read error from the file's end.
 */
#include "files/c_runtime.h"

#include <climits>

#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace ploverdane {

#if defined(PLOVERDANE_FAULT_SEAMS)
CRuntimeOps cRuntime = realCRuntime;
#endif

#if defined(_WIN32)

int seek64(std::FILE* stream, int64_t offset, int whence) { return _fseeki64(stream, offset, whence); }

int64_t openFileSize(std::FILE* stream)
{
    struct _stati64 status;
    if (_fstati64(_fileno(stream), &status) != 0) return -1;
    return status.st_size;
}

// The Windows C runtime has no positioned read: seek the descriptor, then
// read. Our read streams are only ever read this way, so moving the
// descriptor's position disturbs nothing.
std::size_t readAtOffset(std::FILE* stream, void* data, std::size_t length, int64_t offset)
{
    const int descriptor = _fileno(stream);
    if (_lseeki64(descriptor, offset, SEEK_SET) < 0) return 0;
    std::size_t done = 0;
    while (done < length) {
        const std::size_t remaining = length - done;
        // _read returns its count as an int, so one call may ask for at most INT_MAX bytes:
        // 3221225472 goes as 2147483647, then 1073741825.
        const unsigned int ask = remaining > INT_MAX ? INT_MAX : static_cast<unsigned int>(remaining);
        const int got = _read(descriptor, static_cast<char*>(data) + done, ask);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

#else

int seek64(std::FILE* stream, int64_t offset, int whence) { return fseeko(stream, static_cast<off_t>(offset), whence); }

int64_t openFileSize(std::FILE* stream)
{
    struct stat status;
    if (fstat(fileno(stream), &status) != 0) return -1;
    return static_cast<int64_t>(status.st_size);
}

std::size_t readAtOffset(std::FILE* stream, void* data, std::size_t length, int64_t offset)
{
    const int descriptor = fileno(stream);
    std::size_t done = 0;
    while (done < length) {
        // pread leaves the descriptor's position alone, so each retry must add done itself: after
        // 1000 of 4096 bytes at offset 8192, the next call reads 3096 at 9192.
        const ssize_t got = pread(descriptor, static_cast<char*>(data) + done, length - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

#endif

} // namespace ploverdane
