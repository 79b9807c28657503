// The names the library opens files by: it calls fopen on char names.
#pragma once

#include <filesystem>
#include <string>

namespace ploverdane_cli {

// The path itself on POSIX systems. On Windows the path in the ANSI code
// page, which the C runtime's fopen takes; where the code page cannot spell
// the path, its short (8.3) form. Throws HostError when there is none.
std::string libraryFileName(const std::filesystem::path& path);
// The same for the file fileName (UTF-8) in folder.
std::string libraryFileName(const std::filesystem::path& folder, const std::string& fileName);

// The path a name given to or by the library stands for.
std::filesystem::path pathFromLibraryName(const char* name);

// Such a name in UTF-8, for messages (the status record names files so).
std::string textOfLibraryName(const std::string& name);

} // namespace ploverdane_cli
