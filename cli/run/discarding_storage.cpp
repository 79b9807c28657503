/*
 * Serves each request from the newest block, which is also the largest, and allocates only when
 * that one is too small.
 */
#include "run/discarding_storage.h"

#include <new>
#include <utility>

namespace ploverdane_cli {

// Memory mode only: the library asks for names in the other mode alone.
int32_t DiscardingStorage::MakeTempFileName(char*, int32_t, int32_t) { return ERR_INTERNAL; }

int32_t DiscardingStorage::AllocBuffer(void** buffer, int32_t size)
{
    if (buffer == nullptr || size < 0) return ERR_INTERNAL;
    const auto bytes = static_cast<size_t>(size);
    // Requests for 100, 80 and 200 bytes make two blocks, as the second fits the first. The empty
    // test lets a first request for 0 bytes allocate too.
    if (blocks_.empty() || bytes > largest_) {
        try {
            std::unique_ptr<uint8_t[]> block(new uint8_t[bytes == 0 ? 1 : bytes]);
            blocks_.push_back(std::move(block));
        } catch (const std::bad_alloc&) {
            return ERR_OUT_OF_MEMORY;
        }
        largest_ = bytes;
    }
    *buffer = blocks_.back().get();
    return 0;
}

// Nothing is released here, since other requests may have been given the same address.
int32_t DiscardingStorage::FreeBuffer(void*) { return 0; }

} // namespace ploverdane_cli
