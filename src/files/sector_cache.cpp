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
    // Subtracting instead of adding keeps a huge length from wrapping past the test.
    if (into > held_ || length > held_ - into) return nullptr;
    return bytes_.get() + into;
}

SectorCache::Load SectorCache::load(std::FILE* stream, uint64_t offset, std::size_t length, uint64_t fileBytes)
{
    // Once this passes, offset + length is at most fileBytes, so the sums below cannot wrap.
    if (offset > fileBytes || length > fileBytes - offset) return Load::OutOfRange;
    if (reach_ == Reach::SECTORS_READ && (held_ == 0 || start_ == 0)) {
        // Rounds up to a sector's end: with 2048-byte sectors, offset 2040 and length 20 give
        // 4096, or the file's end if that is nearer.
        const uint64_t end = std::min(fileBytes, (offset + length + SECTOR_BYTES - 1) / SECTOR_BYTES * SECTOR_BYTES);
        if (end <= WINDOW_BYTES) return extendStart(stream, static_cast<std::size_t>(end));
    }
    return loadWindow(stream, offset, length, fileBytes);
}

// Only the sectors not held yet are read; what was held moves along.
SectorCache::Load SectorCache::extendStart(std::FILE* stream, std::size_t endBytes)
{
    if (endBytes <= held_) return Load::Done;
    // A separate buffer, so that a failed read leaves the bytes already held usable.
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[endBytes]);
    if (bytes == nullptr) return Load::Failed;
    if (held_ > 0) std::copy(bytes_.get(), bytes_.get() + held_, bytes.get());
    const std::size_t more = endBytes - held_;
    if (crt().readAt(stream, bytes.get() + held_, more, static_cast<int64_t>(held_)) != more) return Load::Failed;
    bytes_ = std::move(bytes);
    capacity_ = endBytes;
    start_ = 0;
    held_ = endBytes;
    return Load::Done;
}

SectorCache::Load SectorCache::loadWindow(std::FILE* stream, uint64_t offset, std::size_t length, uint64_t fileBytes)
{
    const bool whole = fileBytes <= WINDOW_BYTES;
    const uint64_t start = whole ? 0 : offset - offset % SECTOR_BYTES;
    const auto count = static_cast<std::size_t>(std::min<uint64_t>(WINDOW_BYTES, fileBytes - start));
    if (offset + length > start + count) return Load::OutOfRange;

    held_ = 0;
    if (bytes_ == nullptr || capacity_ < count) {
        const auto capacity = static_cast<std::size_t>(whole ? fileBytes : WINDOW_BYTES);
        bytes_.reset(new (std::nothrow) unsigned char[capacity]);
        capacity_ = bytes_ == nullptr ? 0 : capacity;
        if (bytes_ == nullptr) return Load::Failed;
    }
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
