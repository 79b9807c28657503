// Every C runtime file operation of the library goes through here: one place
// for 64-bit positions on every platform, and, in the test build only, a
// table that tests replace to fail the k-th operation. In the shipped build
// the table is a constant, so the calls compile to direct ones.
#pragma once

#include <cstdint>
#include <cstdio>

namespace ploverdane {

struct CRuntimeOps {
    std::FILE* (*open)(const char* name, const char* mode);
    int (*seek)(std::FILE* stream, int64_t offset, int whence);
    int64_t (*tell)(std::FILE* stream);
    std::size_t (*read)(void* data, std::size_t size, std::size_t count, std::FILE* stream);
    std::size_t (*write)(const void* data, std::size_t size, std::size_t count, std::FILE* stream);
    int (*flush)(std::FILE* stream);
    int (*close)(std::FILE* stream);
    int (*remove)(const char* name);
};

inline int seek64(std::FILE* stream, int64_t offset, int whence)
{
#if defined(_WIN32)
    return _fseeki64(stream, offset, whence);
#else
    return fseeko(stream, static_cast<off_t>(offset), whence);
#endif
}

inline int64_t tell64(std::FILE* stream)
{
#if defined(_WIN32)
    return _ftelli64(stream);
#else
    return ftello(stream);
#endif
}

inline constexpr CRuntimeOps realCRuntime = {
    std::fopen, seek64, tell64, std::fread, std::fwrite, std::fflush, std::fclose, std::remove,
};

#if defined(PLOVERDANE_FAULT_SEAMS)
extern CRuntimeOps cRuntime; // starts as realCRuntime
inline const CRuntimeOps& crt() { return cRuntime; }
#else
inline constexpr const CRuntimeOps& crt() { return realCRuntime; }
#endif

} // namespace ploverdane
