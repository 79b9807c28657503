// How paths are written on this platform.
#pragma once

#include <filesystem>
#include <string>

namespace ploverdane_cli {

// True on Windows, where "\" separates folders (and no file name holds a
// control character to be escaped); false where "\" is a character of a name.
bool backslashSeparatesFolders();

// The path in UTF-8 as this platform's users write it: on Windows with "\"
// between the names however it was typed, and without the "\\?\" prefix
// that the program's file calls add.
std::string shownPath(const std::filesystem::path& path);

// The same, made absolute from the current folder (the path as it is where
// that cannot be done).
std::string shownAbsolutePath(const std::filesystem::path& path);

// The path made absolute from the current folder, ".." and "." resolved.
// On Windows a path that starts "\\?\", "//?/" or "\\.\" is taken as it is
// ("\" between its names): its names are meant literally, and its drive is
// its own, not the current one.
std::filesystem::path absolutePath(const std::filesystem::path& path);

} // namespace ploverdane_cli
