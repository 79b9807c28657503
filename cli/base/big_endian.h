// Big-endian numbers as DVD-Video stores them, for every reader of the
// command's own (the copies' patch lines, the image's navigation files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ploverdane_cli {

inline uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

inline uint16_t bigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The field at byte `at`, or 0 where the bytes end before it does: no walk
// follows a 0, and the library refuses a file cut that short anyway.
inline uint32_t bigEndian32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return at + 4 > bytes.size() ? 0 : bigEndian32(bytes.data() + at);
}

inline uint16_t bigEndian16At(const std::vector<uint8_t>& bytes, size_t at)
{
    return at + 2 > bytes.size() ? 0 : bigEndian16(bytes.data() + at);
}

} // namespace ploverdane_cli
