// Every C runtime file operation of the library goes through here: one place
// for 64-bit positions and positioned reads on every platform, and, in the
// test build only, a table that tests replace to fail the k-th operation. In
// the shipped build the table is a constant, so the calls compile to direct
// ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ploverdane {

struct CRuntimeOps {
    std::FILE* (*open)(const char* name, const char* mode);
    int (*seek)(std::FILE* stream, int64_t offset, int whence);
    // The size of the open file in bytes, -1 (errno set) on failure.
    int64_t (*size)(std::FILE* stream);
    // Reads length bytes at offset from the start of the file, without
    // using or moving the stream's own position. Fewer bytes than asked
    // means the file ended there or a read failed (errno tells which).
    std::size_t (*readAt)(std::FILE* stream, void* data, std::size_t length, int64_t offset);
    std::size_t (*write)(const void* data, std::size_t size, std::size_t count, std::FILE* stream);
    int (*flush)(std::FILE* stream);
    int (*close)(std::FILE* stream);
    int (*remove)(const char* name);
};

int seek64(std::FILE* stream, int64_t offset, int whence);
int64_t openFileSize(std::FILE* stream);
std::size_t readAtOffset(std::FILE* stream, void* data, std::size_t length, int64_t offset);

inline constexpr CRuntimeOps realCRuntime = {
    std::fopen, seek64, openFileSize, readAtOffset, std::fwrite, std::fflush, std::fclose, std::remove,
};

#if defined(PLOVERDANE_FAULT_SEAMS)
extern CRuntimeOps cRuntime; // starts as realCRuntime
inline const CRuntimeOps& crt() { return cRuntime; }
#else
inline constexpr const CRuntimeOps& crt() { return realCRuntime; }
#endif

} // namespace ploverdane
