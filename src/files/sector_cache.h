// The bytes of one file of the set that the run has read, so that a sector
// comes from the operating system at most once: a file of up to WINDOW_BYTES
// is held whole after one positioned read, a larger one through a window of
// that many bytes that moves to where the reading goes. A file of which the
// run reads only a few fields (a BUP) holds just the sectors from its start
// to the last one read, each read once, until its copy needs the rest: the
// run then keeps no second whole copy of every IFO while it checks the set.
// It only ever holds what reads delivered in full, and never a byte past the
// file's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace ploverdane {

class SectorCache {
public:
    static constexpr std::size_t WINDOW_BYTES = std::size_t{1} << 20;

    enum class Reach {
        WHOLE_FILE,   // the whole file (or window) at the first read
        SECTORS_READ, // the sectors up to the last one read, while they fit a window
    };

    explicit SectorCache(Reach reach = Reach::WHOLE_FILE) : reach_(reach) {}

    enum class Load {
        Done,       // the bytes asked for are held now
        OutOfRange, // they do not lie inside the file, or not inside one window
        Failed,     // no memory, or the read did not deliver the whole stretch
    };

    // The held bytes offset .. offset + length - 1, or null when any of them
    // is not held.
    const unsigned char* find(uint64_t offset, std::size_t length) const;

    // Reads the stretch that holds offset .. offset + length - 1 of a file of
    // fileBytes bytes: the whole file, or the window from the sector of
    // offset on, dropping whatever was held before; or, for SECTORS_READ,
    // only the sectors that the held start lacks up to that of the last byte.
    Load load(std::FILE* stream, uint64_t offset, std::size_t length, uint64_t fileBytes);

    void clear();

private:
    Load loadWindow(std::FILE* stream, uint64_t offset, std::size_t length, uint64_t fileBytes);
    Load extendStart(std::FILE* stream, std::size_t endBytes);

    Reach reach_;
    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t capacity_ = 0;
    uint64_t start_ = 0;   // file offset of bytes_[0]
    std::size_t held_ = 0; // bytes valid from there
};

} // namespace ploverdane
