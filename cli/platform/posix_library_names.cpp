#include <utility>
#include <vector>

#include "platform/library_names.h"

namespace ploverdane_cli {
namespace {

// Access path and shown path, each ending in '/'.
std::vector<std::pair<std::string, std::string>>& shownFolders()
{
    static std::vector<std::pair<std::string, std::string>> folders;
    return folders;
}

std::string withSlash(std::string path)
{
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string shownName(std::string name)
{
    for (const auto& [access, shown] : shownFolders())
        if (name.compare(0, access.size(), access) == 0) return shown + name.substr(access.size());
    return name;
}

} // namespace

std::string libraryFileName(const std::filesystem::path& path) { return path.string(); }

// As folder / fileName spells it, without parsing a path for each file.
std::string libraryFileName(const std::filesystem::path& folder, const std::string& fileName)
{
    return withSlash(folder.native()) + fileName;
}

void showLibraryNamesUnder(const std::filesystem::path& accessPath, const std::filesystem::path& shownPath)
{
    if (accessPath == shownPath) return;
    shownFolders().emplace_back(withSlash(accessPath.native()), withSlash(shownPath.native()));
}

std::string withShownLibraryNames(std::string report)
{
    for (const auto& [access, shown] : shownFolders())
        for (size_t at = report.find(access); at != std::string::npos; at = report.find(access, at + shown.size()))
            report.replace(at, access.size(), shown);
    return report;
}

std::filesystem::path pathFromLibraryName(const char* name) { return std::filesystem::path(shownName(name)); }

std::string textOfLibraryName(const std::string& name) { return shownName(name); }

} // namespace ploverdane_cli
