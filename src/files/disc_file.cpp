#include "files/disc_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "common/errno_mapping.h"
#include "common/mirvalen_exception.h"
#include "common/structure_fields.h"
#include "files/c_runtime.h"
#include "files/host_text.h"

namespace ploverdane {
namespace {

constexpr std::size_t CHUNK_BYTES = 4096;

[[noreturn]] void raiseFromErrno(const char* name) { raiseError(errorCodeFromErrno(errno), name); }

// The error number a failing call leaves is the one we report; a short read
// at the end of a file sets none, which maps to ERR_FILE_SYSTEM.
void seekOrRaise(std::FILE* stream, uint64_t offset, const char* name)
{
    errno = 0;
    if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        errno = EINVAL;
        raiseFromErrno(name);
    }
    if (crt().seek(stream, static_cast<int64_t>(offset), SEEK_SET) != 0) raiseFromErrno(name);
}

void writeOrRaise(std::FILE* stream, const void* data, std::size_t length, const char* name)
{
    errno = 0;
    if (crt().write(data, 1, length, stream) != length) raiseFromErrno(name);
}

// The largest chunk buffer we can get, 4096 bytes down to 1.
std::unique_ptr<unsigned char[]> chunkBuffer(std::size_t& bytes)
{
    for (bytes = CHUNK_BYTES; bytes > 0; bytes /= 2) {
        std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[bytes]);
        if (chunk) return chunk;
    }
    raiseError(ERR_OUT_OF_MEMORY);
}

std::size_t nextPiece(uint64_t remaining, std::size_t pieceBytes)
{
    return remaining < pieceBytes ? static_cast<std::size_t>(remaining) : pieceBytes;
}

} // namespace

DiscFile::~DiscFile()
{
    try {
        close();
    } catch (...) {
        // The run frame closes every handle itself and reports there.
    }
}

void DiscFile::requireMode(bool inMemory)
{
    if (context_.isInMemory() != inMemory) raiseError(ERR_INTERNAL);
}

bool DiscFile::isAbsent() { return source_->GetName(nullptr, 0) == 0; }

const std::string& DiscFile::fullName()
{
    if (nameFetched_) return name_;
    const int32_t bytes = source_->GetName(nullptr, 0);
    if (bytes < 0) raiseError(bytes);
    if (bytes == 0) raiseError(ERR_EMPTY_FILE_NAME);
    std::vector<char> buffer = hostTextBuffer(bytes);
    if (source_->GetName(buffer.data(), bytes) != bytes) raiseError(ERR_INTERNAL);
    name_ = textWithin(buffer);
    nameFetched_ = true;
    return name_;
}

std::string DiscFile::baseName()
{
    const std::string& name = fullName();
    const std::size_t separator = name.find_last_of("/\\");
    return separator == std::string::npos ? name : name.substr(separator + 1);
}

std::FILE* DiscFile::openForReading()
{
    if (readStream_ != nullptr) return readStream_;
    const std::string& name = fullName();
    errno = 0;
    readStream_ = crt().open(name.c_str(), "rb");
    if (readStream_ == nullptr) raiseFromErrno(name.c_str());
    return readStream_;
}

int64_t DiscFile::fileSize()
{
    if (size_ >= 0) return size_;
    std::FILE* stream = openForReading();
    errno = 0;
    const int64_t size = crt().size(stream);
    if (size < 0) raiseFromErrno(nullptr);
    size_ = size;
    return size_;
}

const unsigned char* DiscFile::cachedBytes(uint64_t offset, std::size_t length)
{
    if (const unsigned char* held = cache_.find(offset, length)) return held;
    if (cacheFailed_) return nullptr;
    std::FILE* stream = openForReading();
    if (size_ < 0) {
        // Measuring for the cache: a failure here is the cache's, not the
        // run's; the bytes are then read exactly.
        const int64_t size = crt().size(stream);
        if (size < 0) {
            cacheFailed_ = true;
            return nullptr;
        }
        size_ = size;
    }
    switch (cache_.load(stream, offset, length, static_cast<uint64_t>(size_))) {
    case SectorCache::Load::Done: return cache_.find(offset, length);
    case SectorCache::Load::Failed:
        cacheFailed_ = true;
        cache_.clear();
        return nullptr;
    case SectorCache::Load::OutOfRange: break;
    }
    return nullptr;
}

void DiscFile::readExactly(uint64_t offset, void* destination, std::size_t length, const char* name)
{
    std::FILE* stream = openForReading();
    errno = 0;
    if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        errno = EINVAL;
        raiseFromErrno(name);
    }
    if (crt().readAt(stream, destination, length, static_cast<int64_t>(offset)) != length) raiseFromErrno(name);
}

void DiscFile::readAt(uint64_t offset, void* destination, std::size_t length)
{
    if (const unsigned char* held = cachedBytes(offset, length)) {
        std::memcpy(destination, held, length);
        return;
    }
    readExactly(offset, destination, length, fullName().c_str());
}

// The copies come from the cache too; where it cannot serve, the file is
// read exactly in chunks, and a failure there names no file.
template <class Take>
void DiscFile::readWhole(Take&& take)
{
    const auto size = static_cast<uint64_t>(fileSize());
    std::unique_ptr<unsigned char[]> chunk;
    std::size_t chunkBytes = 0;
    for (uint64_t done = 0; done < size;) {
        std::size_t bytes = nextPiece(size - done, SectorCache::WINDOW_BYTES);
        const unsigned char* piece = cachedBytes(done, bytes);
        if (piece == nullptr) {
            if (!chunk) chunk = chunkBuffer(chunkBytes);
            bytes = std::min(bytes, chunkBytes);
            readExactly(done, chunk.get(), bytes, nullptr);
            piece = chunk.get();
        }
        take(done, piece, bytes);
        done += bytes;
    }
    // The run reads nothing once its copies are made; the memory goes to
    // the next copy instead of fresh pages.
    cache_.clear();
}

uint8_t DiscFile::readU8(uint64_t offset)
{
    uint8_t byte = 0;
    readAt(offset, &byte, 1);
    return byte;
}

uint16_t DiscFile::readU16(uint64_t offset)
{
    unsigned char bytes[2];
    readAt(offset, bytes, sizeof bytes);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint32_t DiscFile::readU32(uint64_t offset)
{
    unsigned char bytes[4];
    readAt(offset, bytes, sizeof bytes);
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
        static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

void DiscFile::writeAt(uint64_t offset, const void* data, std::size_t length)
{
    // A BUP need not be as long as its IFO: never write outside the copy.
    const uint64_t size = static_cast<uint64_t>(fileSize());
    if (offset > size || length > size - offset) raiseError(ERR_WRITE_OUT_OF_RANGE, baseName().c_str());
    modified_ = true;
    if (context_.isInMemory()) {
        std::memcpy(memoryImage() + offset, data, length);
        return;
    }
    std::FILE* copy = openTemp();
    seekOrRaise(copy, offset, tempName().c_str());
    writeOrRaise(copy, data, length, tempName().c_str());
}

void DiscFile::writeU32(uint64_t offset, uint32_t value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    writeAt(offset, bytes, sizeof bytes);
}

// The host's size arguments are 32-bit; only a measured, valid size fits.
static int32_t copySizeBytes(DiscFile& file)
{
    const int64_t size = file.fileSize();
    if (size > static_cast<int64_t>(MAX_FILE_BYTES)) raiseError(ERR_BAD_FILE_SIZE, file.baseName().c_str());
    return static_cast<int32_t>(size);
}

const std::string& DiscFile::tempName()
{
    requireMode(false);
    if (tempFileName_.empty()) tempFileName_ = context_.requestTempFileName(copySizeBytes(*this));
    return tempFileName_;
}

std::FILE* DiscFile::openTemp()
{
    if (tempStream_ != nullptr) return tempStream_;
    requireMode(false);
    const std::string& name = tempName();
    errno = 0;
    tempStream_ = crt().open(name.c_str(), "w+b");
    if (tempStream_ == nullptr) raiseFromErrno(name.c_str());
    // The copy is written in whole pieces and patched at exact places; a
    // stream buffer would only read back what it is about to overwrite.
    std::setvbuf(tempStream_, nullptr, _IONBF, 0);
    std::FILE* copy = tempStream_;
    readWhole([&](uint64_t, const unsigned char* piece, std::size_t bytes) {
        writeOrRaise(copy, piece, bytes, name.c_str());
    });
    return tempStream_;
}

unsigned char* DiscFile::memoryImage()
{
    if (buffer_ != nullptr) return buffer_;
    requireMode(true);
    const int32_t size = copySizeBytes(*this);
    buffer_ = static_cast<unsigned char*>(context_.acquireBuffer(size));
    unsigned char* image = buffer_;
    readWhole([image](uint64_t offset, const unsigned char* piece, std::size_t bytes) {
        std::memcpy(image + offset, piece, bytes);
    });
    return buffer_;
}

void DiscFile::flushCopy()
{
    if (tempStream_ == nullptr) return;
    errno = 0;
    if (crt().flush(tempStream_) != 0) raiseFromErrno(tempFileName_.c_str());
}

void DiscFile::discardTempFile()
{
    if (!tempFileName_.empty()) crt().remove(tempFileName_.c_str());
}

void DiscFile::finish(bool success)
{
    if (!modified_) return;
    source_->NotifyResult(success ? 1u : 0u);
    if (success && buffer_ != nullptr) source_->ReplaceWithBuffer(buffer_);
    if (success && tempStream_ != nullptr) source_->ReplaceWithFile(tempFileName_.c_str());
    if (tempStream_ != nullptr) {
        requireMode(false);
        crt().close(tempStream_);
        tempStream_ = nullptr;
    }
    // Also when our open failed: the host may have created the name for us.
    if (!success) discardTempFile();
    if (!tempFileName_.empty()) {
        requireMode(false);
        tempFileName_.clear();
    }
    if (buffer_ != nullptr) {
        void* buffer = buffer_;
        buffer_ = nullptr; // after a success it is the host's
        requireMode(true);
        if (!success) context_.releaseBuffer(buffer);
    }
    modified_ = false;
}

void DiscFile::close()
{
    if (readStream_ != nullptr) {
        crt().close(readStream_);
        readStream_ = nullptr;
    }
    cache_.clear();
    cacheFailed_ = false;
    if (tempStream_ != nullptr) { // never handed over
        crt().close(tempStream_);
        tempStream_ = nullptr;
        discardTempFile();
    }
    name_.clear();
    nameFetched_ = false;
    tempFileName_.clear();
    if (buffer_ != nullptr) {
        void* buffer = buffer_;
        buffer_ = nullptr;
        context_.releaseBuffer(buffer);
    }
}

} // namespace ploverdane
