// What a run changed: each patched copy compared with the file it would
// replace, and the changes printed one field a line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace ploverdane_cli {

using Bytes = std::vector<uint8_t>;

struct FieldChange {
    uint32_t offset;
    uint32_t oldValue;
    uint32_t newValue;
    std::string label; // empty when the offset names no known field
};

struct FileChanges {
    std::filesystem::path file;
    std::vector<FieldChange> fields; // empty: the copy equals the file
};

// The whole file; throws HostError.
Bytes readWholeFile(const std::filesystem::path& file);

// Every field the library rewrites is a big-endian 32-bit number at an
// offset divisible by 4, so the copy is compared in such words. A copy of
// another size than the file is refused (HostError): the library never
// changes a size, so it cannot be a patched copy of this file.
FileChanges compareWithFile(const std::filesystem::path& file, const Bytes& copy);

// "<what> N field(s) in M file(s):" and one line per field; nothing when
// there is no change.
void printChanges(std::ostream& out, const std::string& what, const std::vector<FileChanges>& changes);

size_t changedFieldCount(const std::vector<FileChanges>& changes);

} // namespace ploverdane_cli
