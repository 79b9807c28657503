#include "run/memory_storage.h"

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
        Buffer allocated{std::unique_ptr<uint8_t[]>(new uint8_t[bytes == 0 ? 1 : bytes]), bytes};
        *buffer = allocated.data.get();
        buffers_.emplace(*buffer, std::move(allocated));
        return 0;
    } catch (const std::bad_alloc&) {
        return ERR_OUT_OF_MEMORY;
    }
}

int32_t MemoryStorage::FreeBuffer(void* buffer) { return buffers_.erase(buffer) == 1 ? 0 : ERR_INTERNAL; }

MemoryStorage::HeldBytes MemoryStorage::held(void* buffer) const
{
    const auto found = buffers_.find(buffer);
    if (found == buffers_.end()) throw HostError("the library handed over a buffer it was not given");
    return {found->second.data.get(), found->second.size};
}

Bytes MemoryStorage::take(void* buffer)
{
    auto found = buffers_.find(buffer);
    if (found == buffers_.end()) throw HostError("the library handed over a buffer it was not given");
    const uint8_t* data = found->second.data.get();
    Bytes bytes(data, data + found->second.size);
    buffers_.erase(found);
    return bytes;
}

} // namespace ploverdane_cli
