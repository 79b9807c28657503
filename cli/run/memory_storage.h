// Patched copies in memory, for every run of the command: the copies reach
// the disk only where fix writes them itself.
#pragma once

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

private:
    struct Buffer {
        std::unique_ptr<uint8_t[]> data; // never null, even for 0 bytes
        size_t size;
    };
    std::map<void*, Buffer> buffers_;
};

} // namespace ploverdane_cli
