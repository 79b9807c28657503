// Whether a patched copy would change nothing in its file: a BUP that an
// interrupted fix already replaced gets a copy equal to it, and must not be
// replaced again (its backup would be overwritten with new content).
#pragma once

#include <filesystem>

namespace ploverdane_cli {

// Byte for byte; throws HostError when either cannot be read.
bool sameContent(const std::filesystem::path& file, const std::filesystem::path& copy);

} // namespace ploverdane_cli
