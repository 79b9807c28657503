// The handle on one file of the set: named, opened and measured lazily, read
// through its sector cache, and patched copy-on-write into a private copy (a
// temporary file or a memory buffer from the host). The file itself is only
// ever opened for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "files/patch_context.h"
#include "files/sector_cache.h"

namespace ploverdane {

class DiscFile {
public:
    // reach: how much of the file a first read brings into the cache.
    DiscFile(PatchContext& context, FileSource* source, SectorCache::Reach reach = SectorCache::Reach::WHOLE_FILE)
        : context_(context), source_(source), cache_(reach)
    {
    }
    ~DiscFile();
    DiscFile(const DiscFile&) = delete;
    DiscFile& operator=(const DiscFile&) = delete;

    // The host says the file does not exist (GetName size 0). Caches nothing.
    bool isAbsent();
    // The host's name, fetched once.
    const std::string& fullName();
    // The part after the last slash or backslash.
    std::string baseName();

    std::FILE* openForReading();
    // Bytes, measured once. 64 bits, so no size wraps before it is checked.
    int64_t fileSize();

    // Offsets are 64-bit: one computed from a broken table pointer lands
    // past the end and fails the read instead of wrapping into the file.
    // Served from the sector cache; bytes it cannot hold are read exactly,
    // so a failure falls on the field that needs the bytes. Making the copy
    // lets the cache go: a read after a write reads the file again.
    void readAt(uint64_t offset, void* destination, std::size_t length);
    uint8_t readU8(uint64_t offset);
    uint16_t readU16(uint64_t offset);
    uint32_t readU32(uint64_t offset);

    // Into the private copy, made at the first write. A write that would
    // reach past the file's end is refused before anything is written.
    void writeAt(uint64_t offset, const void* data, std::size_t length);
    void writeU32(uint64_t offset, uint32_t value);

    const std::string& tempName();
    std::FILE* openTemp();
    unsigned char* memoryImage();

    // Pushes a temporary copy's buffered bytes to the file, so that a full
    // disk fails the run instead of truncating a copy the host takes over.
    void flushCopy();

    bool isModified() const { return modified_; }

    // End of the run: hand the copy over (success) or discard it.
    void finish(bool success);
    void close();

private:
    void requireMode(bool inMemory);
    void discardTempFile();
    // The cached bytes offset .. offset + length - 1, loading them if
    // need be; null when the cache cannot serve them.
    const unsigned char* cachedBytes(uint64_t offset, std::size_t length);
    void readExactly(uint64_t offset, void* destination, std::size_t length, const char* name);
    // Hands the whole file to take(offset, bytes, length) piece by piece.
    template <class Take>
    void readWhole(Take&& take);

    PatchContext& context_;
    FileSource* const source_;
    std::FILE* readStream_ = nullptr;
    std::FILE* tempStream_ = nullptr;
    unsigned char* buffer_ = nullptr;
    std::string name_;
    bool nameFetched_ = false;
    std::string tempFileName_;
    int64_t size_ = -1;
    bool modified_ = false;
    SectorCache cache_;
    bool cacheFailed_ = false; // after a failed load every read is exact
};

} // namespace ploverdane
