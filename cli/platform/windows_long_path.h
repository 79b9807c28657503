// The spelling of a path that Windows' wide file calls take at any length.
#pragma once

#include <filesystem>
#include <string>

namespace ploverdane_cli {

// The path made absolute ("P:" is the current folder of drive P) with
// "\\?\" before it ("\\?\UNC\" for "\\server\share"), "/" written "\". A
// path that has the prefix already ("\\?\", or "//?/") or names a device
// ("\\.\") stays as it is, but for its separators.
std::wstring extendedPath(const std::filesystem::path& path);

// A path as the user writes it: without the prefix extendedPath adds.
std::filesystem::path withoutExtendedPrefix(const std::filesystem::path& path);

} // namespace ploverdane_cli
