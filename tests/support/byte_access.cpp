/*
 * Converts integers to and from big-endian bytes at a given offset, in a byte vector or in a file
 * on disk. The sized writers encode their value through one helper and hand the string to the
 * pokeBytes overload for their target. Readers on an image check the range before touching it; the
 * file reader fetches its four bytes and passes them to the image reader. No state is kept between
 * calls, so a file is opened anew each time.
 */
#include "support/byte_access.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/platform.h"

namespace ploverdane_test {
namespace {

// Fills the string from its last byte backwards, taking the low eight bits each step: 0x1234 at
// width 2 gives 0x12, 0x34. Bits above the width are dropped.
std::string bigEndian(uint32_t value, int width)
{
    std::string out(static_cast<size_t>(width), '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
    return out;
}

void requireInside(const Bytes& image, uint64_t offset, uint64_t count)
{
    // Subtracting only after the offset has passed keeps a huge offset or count from wrapping.
    // Reading 4 bytes at 14 of a 16-byte image fails because 4 > 2.
    if (offset > image.size() || count > image.size() - offset)
        throw std::out_of_range("read of " + std::to_string(count) + " bytes at " + std::to_string(offset) +
                                " past the end of a " + std::to_string(image.size()) + "-byte image");
}

} // namespace

void pokeBytes(Bytes& image, uint64_t offset, const std::string& bytes)
{
    // Must come before the copy, which cannot grow the vector. A poke32 at 12 in a 10-byte image
    // grows it to 16 and leaves bytes 10 and 11 zero.
    if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

void poke8(Bytes& image, uint64_t offset, uint8_t value) { pokeBytes(image, offset, bigEndian(value, 1)); }
void poke16(Bytes& image, uint64_t offset, uint16_t value) { pokeBytes(image, offset, bigEndian(value, 2)); }
void poke32(Bytes& image, uint64_t offset, uint32_t value) { pokeBytes(image, offset, bigEndian(value, 4)); }

void pokeBytes(const std::filesystem::path& file, uint64_t offset, const std::string& bytes)
{
    // Input mode is there to keep the existing contents, which output mode alone would truncate;
    // it also makes the open fail when the file does not exist.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    if (!out) throw std::runtime_error("cannot open " + file.string() + " for writing");
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void poke8(const std::filesystem::path& file, uint64_t offset, uint8_t value)
{
    pokeBytes(file, offset, bigEndian(value, 1));
}
void poke16(const std::filesystem::path& file, uint64_t offset, uint16_t value)
{
    pokeBytes(file, offset, bigEndian(value, 2));
}
void poke32(const std::filesystem::path& file, uint64_t offset, uint32_t value)
{
    pokeBytes(file, offset, bigEndian(value, 4));
}

uint8_t peek8(const Bytes& image, uint64_t offset)
{
    requireInside(image, offset, 1);
    return image[offset];
}

uint16_t peek16(const Bytes& image, uint64_t offset)
{
    requireInside(image, offset, 2);
    return static_cast<uint16_t>(image[offset] << 8 | image[offset + 1]);
}

uint32_t peek32(const Bytes& image, uint64_t offset)
{
    requireInside(image, offset, 4);
    // Widened before shifting: a uint8_t promotes to signed int, where a set top bit moved up by
    // 24 would not fit.
    return uint32_t{image[offset]} << 24 | uint32_t{image[offset + 1]} << 16 | uint32_t{image[offset + 2]} << 8 |
        uint32_t{image[offset + 3]};
}

std::string peekBytes(const Bytes& image, uint64_t offset, uint64_t count)
{
    requireInside(image, offset, count);
    auto first = image.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::string(first, first + static_cast<std::ptrdiff_t>(count));
}

uint32_t peek32(const std::filesystem::path& file, uint64_t offset)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + file.string());
    in.seekg(static_cast<std::streamoff>(offset));
    Bytes field(4);
    in.read(reinterpret_cast<char*>(field.data()), 4);
    // Seeking past the end does not fail by itself; the short read is what reveals it.
    if (in.gcount() != 4)
        throw std::out_of_range("read at " + std::to_string(offset) + " past the end of " + file.string());
    return peek32(field, 0);
}

void resizeFile(const std::filesystem::path& file, uint64_t byteCount) { setFileSize(file, byteCount); }

Bytes readFileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + file.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::filesystem::path& file, const Bytes& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

} // namespace ploverdane_test
