#include "common/log_sink.h"

#include <cstdio>
#include <cstdlib>

#include "common/text_mode.h"

namespace ploverdane {
namespace {

constexpr std::size_t STATIC_BUFFER_BYTES = 256;
constexpr std::size_t GROWTH_BYTES = 256;
constexpr std::size_t LOG_BUFFER_BYTES = std::size_t{64} << 10;

std::FILE* logFile = nullptr;
char staticBuffer[STATIC_BUFFER_BYTES];
char streamBuffer[LOG_BUFFER_BYTES];

#if defined(PLOVERDANE_FAULT_SEAMS)
void* allocateBuffer(std::size_t bytes) { return logBufferAllocator(bytes); }
void countPass() { ++logFormatPasses; }
void resetPasses() { logFormatPasses = 0; }
#else
void* allocateBuffer(std::size_t bytes) { return std::malloc(bytes); }
void countPass() {}
void resetPasses() {}
#endif

} // namespace

#if defined(PLOVERDANE_FAULT_SEAMS)
LogBufferAllocator logBufferAllocator = [](std::size_t bytes) { return std::malloc(bytes); };
int logFormatPasses = 0;
#endif

void logWrite(const char* text)
{
    if (logFile == nullptr) return;
    std::fputs(text, logFile); // a failed write is ignored: the report is advisory
}

void logVPrintf(const char* format, std::va_list args)
{
    resetPasses();
    if (logFile == nullptr) return; // the text would reach no file: spare formatting it
    char* buffer = staticBuffer;
    std::size_t capacity = STATIC_BUFFER_BYTES;
    for (;;) {
        // vsnprintf uses up the list it is given, so each pass needs a fresh copy of args.
        std::va_list pass;
        va_copy(pass, args);
        const int length = std::vsnprintf(buffer, capacity, format, pass);
        va_end(pass);
        countPass();
        if (length < 0) break; // an encoding error: nothing sensible to write
        // length excludes the NUL, so 255 characters fit the static buffer but 256 need another
        // pass.
        if (static_cast<std::size_t>(length) < capacity) {
            logWrite(buffer);
            break;
        }
        if (buffer != staticBuffer) std::free(buffer);
        // Growth is by fixed steps: 600 characters take three passes, at 256, 512 and 768 bytes.
        capacity += GROWTH_BYTES;
        buffer = static_cast<char*>(allocateBuffer(capacity));
        if (buffer == nullptr) return; // the text is dropped whole, never in part
    }
    if (buffer != staticBuffer) std::free(buffer);
}

void logPrintf(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    logVPrintf(format, args);
    va_end(args);
}

void openLog(const char* path)
{
    if (logFile != nullptr || path == nullptr) return;
    logFile = std::fopen(path, LOG_FILE_MODE);
    // A report of 99 title sets is some 220 KB: this buffer writes it in a
    // few calls instead of one per 4 KB. One log is open at a time.
    if (logFile != nullptr) std::setvbuf(logFile, streamBuffer, _IOFBF, sizeof streamBuffer);
}

void closeLog()
{
    if (logFile == nullptr) return;
    std::fclose(logFile);
    // Back to null, so that later writes are discarded and openLog can open a file again.
    logFile = nullptr;
}

bool logIsOpen() { return logFile != nullptr; }

} // namespace ploverdane
