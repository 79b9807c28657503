// The names in a folder, as cheaply as the platform lists them: a VIDEO_TS
// folder of 99 title sets holds over a thousand files, and a check should
// not cost a path object for each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ploverdane_cli {

struct FolderEntry {
    std::string name; // in UTF-8
    bool regularFile; // a symbolic link counts as what it points at
    // What it is when it is not a regular file, for messages: "a FIFO",
    // "a folder", "a symbolic link that leads nowhere", ...; else empty.
    std::string kind;
    bool folder; // a symbolic link counts as what it points at
    bool link;   // a symbolic link (a reparse point on Windows), whatever it points at
};

// Every entry but "." and "..". Throws HostError when the folder cannot be read.
std::vector<FolderEntry> listFolder(const std::filesystem::path& folder);
// The same for a folder held; messages name its path.
class HeldFolder;
std::vector<FolderEntry> listFolder(const HeldFolder& folder);

enum class PathKind {
    NOTHING,
    FOLDER,
    OTHER
};

// What the path names, a symbolic link followed; NOTHING when that cannot
// be told. Unlike std::filesystem on Windows, at any length.
PathKind pathKind(const std::filesystem::path& path);

// The size of the file the path names, a symbolic link followed; nothing
// for a folder or when it cannot be told. At any length, as pathKind.
std::optional<uint64_t> fileSizeOf(const std::filesystem::path& path);
// The same for the file name (UTF-8) in the folder held, looked up from it
// as ReadOnlyFile does.
std::optional<uint64_t> fileSizeIn(const HeldFolder& folder, const std::string& name);

} // namespace ploverdane_cli
