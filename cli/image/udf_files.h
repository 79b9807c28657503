// The set's files as the image's UDF file system holds them, read by
// libdvdread as a player's software reads them.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image/image_files.h"

namespace ploverdane_cli {

struct UdfFiles {
    ImageFiles files;
    // libdvdread's own messages: kept here, never written to the terminal.
    std::vector<std::string> messages;
};

// How long libdvdread may take: far more than any image or drive needs.
constexpr std::chrono::milliseconds UDF_DEADLINE{60000};

// None when the image has no UDF file system, or none holding a file that
// a player looks up. Throws HostError when libdvdread takes longer than
// the deadline (a damaged image).
std::optional<UdfFiles> readUdfFiles(const std::filesystem::path& image,
                                     std::chrono::milliseconds deadline = UDF_DEADLINE);

} // namespace ploverdane_cli
