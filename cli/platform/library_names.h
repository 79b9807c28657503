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

// The files of a folder held (held_folder.h) are named to the library by
// its access path; the library's status record and report then name them
// so. From this call on, the functions below give such a name back as
// shown under the folder's own path. Nothing to do where the two are one.
void showLibraryNamesUnder(const std::filesystem::path& accessPath, const std::filesystem::path& shownPath);

// Names of files in the working folder moved into a folder held
// (working_folder.h): "./VTS_01_0.IFO". The "./" keeps their base names
// apart from the bare base names that the library's messages carry.
std::string bareLibraryFileName(const std::string& fileName);
// Such names shown under the folder's own path, as above.
void showBareLibraryNamesUnder(const std::filesystem::path& shownPath);

// The library's report with every name spelt as shown.
std::string withShownLibraryNames(std::string report);

// The path a name given to or by the library stands for.
std::filesystem::path pathFromLibraryName(const char* name);

// Such a name in UTF-8, for messages (the status record names files so).
std::string textOfLibraryName(const std::string& name);

} // namespace ploverdane_cli
