// What tells one file or folder from every other on Windows: its volume's
// serial number and its file ID, as GetFileInformationByHandle gives them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace ploverdane_cli {

struct FileId {
    uint64_t volume = 0;
    uint64_t file = 0;

    bool operator==(const FileId& other) const { return volume == other.volume && file == other.file; }
};

// Nothing when the name cannot be opened to ask (a folder can).
std::optional<FileId> fileIdOf(const std::filesystem::path& path);

} // namespace ploverdane_cli
