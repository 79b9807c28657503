#include "run/memory_storage.h"

#include <cstddef>
#include <new>

#include "base/host_error.h"

namespace ploverdane_cli {

// Memory mode only: the library asks for names in the other mode alone.
int32_t MemoryStorage::MakeTempFileName(char*, int32_t, int32_t) { return ERR_INTERNAL; }

int32_t MemoryStorage::AllocBuffer(void** buffer, int32_t size)
{
    if (buffer == nullptr || size < 0) return ERR_INTERNAL;
    try {
        const auto bytes = static_cast<size_t>(size);
        // One byte at least, so that every buffer has an address of its own.
        // Not zero-filled: the library writes every byte of it.
        Buffer allocated{preparedPiece(bytes == 0 ? 1 : bytes), bytes, nullptr};
        if (allocated.data == nullptr) {
            allocated.owned.reset(new uint8_t[bytes == 0 ? 1 : bytes]);
            allocated.data = allocated.owned.get();
        }
        *buffer = allocated.data;
        buffers_.emplace(*buffer, std::move(allocated));
        return 0;
    } catch (const std::bad_alloc&) {
        return ERR_OUT_OF_MEMORY;
    }
}

uint8_t* MemoryStorage::preparedPiece(size_t bytes)
{
    // Each piece starts where any type may.
    const size_t taken =
        (bytes + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    uint8_t* const prepared = prepared_.load(std::memory_order_acquire);
    if (prepared == nullptr || taken > preparedBytes_ - preparedUsed_) return nullptr;
    uint8_t* piece = prepared + preparedUsed_;
    preparedUsed_ += taken;
    return piece;
}

void MemoryStorage::prepare(size_t bytes)
{
    // The smallest page of the platforms we build for: touching one byte
    // in each makes the system supply them all.
    constexpr size_t PAGE_BYTES = 4096;
    if (preparing_.exchange(true)) return;
    preparedMemory_.reset(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]);
    if (!preparedMemory_) return; // the copies ask for theirs as they need it
    for (size_t at = 0; at < bytes; at += PAGE_BYTES) preparedMemory_[at] = 0;
    preparedBytes_ = bytes;
    prepared_.store(preparedMemory_.get(), std::memory_order_release);
}

int32_t MemoryStorage::FreeBuffer(void* buffer) { return buffers_.erase(buffer) == 1 ? 0 : ERR_INTERNAL; }

MemoryStorage::HeldBytes MemoryStorage::held(void* buffer) const
{
    const auto found = buffers_.find(buffer);
    if (found == buffers_.end()) throw HostError("the library handed over a buffer it was not given");
    return {found->second.data, found->second.size};
}

Bytes MemoryStorage::take(void* buffer)
{
    auto found = buffers_.find(buffer);
    if (found == buffers_.end()) throw HostError("the library handed over a buffer it was not given");
    const uint8_t* data = found->second.data;
    Bytes bytes(data, data + found->second.size);
    buffers_.erase(found);
    return bytes;
}

} // namespace ploverdane_cli
