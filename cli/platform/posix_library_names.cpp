#include "platform/library_names.h"

namespace ploverdane_cli {

std::string libraryFileName(const std::filesystem::path& path) { return path.string(); }

// As folder / fileName spells it, without parsing a path for each file.
std::string libraryFileName(const std::filesystem::path& folder, const std::string& fileName)
{
    std::string name = folder.native();
    if (!name.empty() && name.back() != '/') name += '/';
    return name += fileName;
}

std::filesystem::path pathFromLibraryName(const char* name) { return std::filesystem::path(name); }

std::string textOfLibraryName(const std::string& name) { return name; }

} // namespace ploverdane_cli
