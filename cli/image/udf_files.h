// The set's files as the image's UDF file system holds them, read by
// libdvdread as a player's software reads them.
#pragma once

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

// None when the image has no UDF file system, or none holding a file that
// a player looks up.
std::optional<UdfFiles> readUdfFiles(const std::filesystem::path& image);

} // namespace ploverdane_cli
