// The single channel of the run's report: one process-wide log file and a
// printf-style write. With no file open every write is discarded unformatted,
// so callers never test for a log themselves; only those that format numbers
// for a line first ask logIsOpen() to spare that work too.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace ploverdane {

#if defined(__GNUC__)
#define PLOVERDANE_PRINTF(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))
#else
#define PLOVERDANE_PRINTF(formatIndex, firstArg)
#endif

// Formats the whole text and writes it as one item, or drops it when no
// buffer large enough can be had. Adds nothing (no line end).
void logPrintf(const char* format, ...) PLOVERDANE_PRINTF(1, 2);
void logVPrintf(const char* format, std::va_list args);

// Writes the bytes of a zero-terminated text if a log is open.
void logWrite(const char* text);

// The run frame's side: open (text mode, truncating) and close the log.
// A file that cannot be opened leaves the log closed; nothing reports it.
void openLog(const char* path);
void closeLog();
bool logIsOpen();

#if defined(PLOVERDANE_FAULT_SEAMS)
// Tests replace the allocator of the larger format buffers.
using LogBufferAllocator = void* (*)(std::size_t bytes);
extern LogBufferAllocator logBufferAllocator;
// How many formatting passes the last write took.
extern int logFormatPasses;
#endif

} // namespace ploverdane
