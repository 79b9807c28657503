#include "files/sector_cache.h"

#include <algorithm>
#include <new>

#include "common/structure_fields.h"
#include "files/c_runtime.h"

namespace ploverdane {

const unsigned char* SectorCache::find(uint64_t offset, std::size_t length) const
{
    if (held_ == 0 || offset < start_) return nullptr;
    const uint64_t into = offset - start_;
    if (into > held_ || length > held_ - into) return nullptr;
    return bytes_.get() + into;
}

SectorCache::Load SectorCache::load(std::FILE* stream, uint64_t offset, std::size_t length, uint64_t fileBytes)
{
    if (offset > fileBytes || length > fileBytes - offset) return Load::OutOfRange;
    const bool whole = fileBytes <= WINDOW_BYTES;
    const uint64_t start = whole ? 0 : offset - offset % SECTOR_BYTES;
    const auto count = static_cast<std::size_t>(std::min<uint64_t>(WINDOW_BYTES, fileBytes - start));
    if (offset + length > start + count) return Load::OutOfRange;

    held_ = 0;
    if (bytes_ == nullptr) {
        const auto capacity = static_cast<std::size_t>(whole ? fileBytes : WINDOW_BYTES);
        bytes_.reset(new (std::nothrow) unsigned char[capacity]);
        if (bytes_ == nullptr) return Load::Failed;
        capacity_ = capacity;
    }
    if (count > capacity_) return Load::Failed; // a larger file than the buffer was made for
    if (crt().readAt(stream, bytes_.get(), count, static_cast<int64_t>(start)) != count) return Load::Failed;
    start_ = start;
    held_ = count;
    return Load::Done;
}

void SectorCache::clear()
{
    bytes_.reset();
    capacity_ = 0;
    start_ = 0;
    held_ = 0;
}

} // namespace ploverdane
