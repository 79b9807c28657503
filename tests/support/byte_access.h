// Big-endian reads and writes at a byte offset, on a file on disk or on an
// image in memory, for tests that break a built set by hand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ploverdane_test {

using Bytes = std::vector<uint8_t>;

// Writes grow an image (zero-filled) when they reach past its end; on disk
// they write through an existing file at that offset, extending it likewise.
void pokeBytes(Bytes& image, uint64_t offset, const std::string& bytes);
void poke8(Bytes& image, uint64_t offset, uint8_t value);
void poke16(Bytes& image, uint64_t offset, uint16_t value);
void poke32(Bytes& image, uint64_t offset, uint32_t value);

void pokeBytes(const std::filesystem::path& file, uint64_t offset, const std::string& bytes);
void poke8(const std::filesystem::path& file, uint64_t offset, uint8_t value);
void poke16(const std::filesystem::path& file, uint64_t offset, uint16_t value);
void poke32(const std::filesystem::path& file, uint64_t offset, uint32_t value);

// Reads throw std::out_of_range when the field reaches past the end.
uint8_t peek8(const Bytes& image, uint64_t offset);
uint16_t peek16(const Bytes& image, uint64_t offset);
uint32_t peek32(const Bytes& image, uint64_t offset);
std::string peekBytes(const Bytes& image, uint64_t offset, uint64_t count);

uint32_t peek32(const std::filesystem::path& file, uint64_t offset);

// Cuts or extends (sparsely, with zeros) a file to exactly byteCount bytes.
void resizeFile(const std::filesystem::path& file, uint64_t byteCount);

// The whole file; throws std::runtime_error when it cannot be read.
Bytes readFileBytes(const std::filesystem::path& file);
void writeFileBytes(const std::filesystem::path& file, const Bytes& bytes);

} // namespace ploverdane_test
