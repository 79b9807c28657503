// Patched copies in memory, for every run of the command: the copies reach
// the disk only where fix writes them itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ploverdane.h"

namespace ploverdane_cli {

using Bytes = std::vector<uint8_t>;

class MemoryStorage final : public WorkStorage {
public:
    int32_t MakeTempFileName(char* buffer, int32_t bufferSize, int32_t fileSize) override;
    int32_t AllocBuffer(void** buffer, int32_t size) override;
    int32_t FreeBuffer(void* buffer) override;

    // The content of a buffer the library handed over; it leaves the storage.
    // Throws HostError for a buffer that did not come from here.
    Bytes take(void* buffer);

    struct HeldBytes {
        const uint8_t* data;
        size_t size;
    };
    // The same left where it is, valid as long as the storage: a check only
    // reads its copies, some 4 MB for 99 title sets. Throws as take does.
    HeldBytes held(void* buffer) const;

    // Readies memory for copies of this many bytes in all, each of its
    // pages touched once: the copies take it instead of fresh pages, which
    // the system supplies a fault at a time while the run waits. Meant to
    // run on a thread beside the run; copies asked for before it is ready,
    // or beyond it, get memory of their own. Only the first call counts.
    void prepare(size_t bytes);

private:
    struct Buffer {
        uint8_t* data; // never null, even for 0 bytes
        size_t size;
        std::unique_ptr<uint8_t[]> owned; // none for a piece of the prepared memory
    };
    uint8_t* preparedPiece(size_t bytes);

    std::map<void*, Buffer> buffers_;
    // Without a lock, which the Windows build's C++ runtime lacks: prepare()
    // publishes the memory and its size with one store, and only the
    // library's calls take from it.
    std::atomic<bool> preparing_{false};
    std::unique_ptr<uint8_t[]> preparedMemory_;
    size_t preparedBytes_ = 0;
    std::atomic<uint8_t*> prepared_{nullptr};
    size_t preparedUsed_ = 0;
};

} // namespace ploverdane_cli
