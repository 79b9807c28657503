#include "library_names.h"

namespace ploverdane_cli {

std::string libraryFileName(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path pathFromLibraryName(const char* name) { return std::filesystem::path(name); }

std::string textOfLibraryName(const std::string& name) { return name; }

} // namespace ploverdane_cli
