#include <utility>
#include <vector>

#include "platform/library_names.h"

namespace ploverdane_cli {
namespace {

constexpr const char* BARE_PREFIX = "./";
// The one line of the report that names a file by its full name.
constexpr const char* FILENAME_LINE = "\n  filename: ";

// Access path and shown path, each ending in '/'.
std::vector<std::pair<std::string, std::string>>& shownFolders()
{
    static std::vector<std::pair<std::string, std::string>> folders;
    return folders;
}

// Elsewhere in a report "./" may stand for anything: only the name on its
// filename line is one the library was given.
std::string withShownBareName(std::string report, const std::string& shown)
{
    const size_t line = report.find(FILENAME_LINE);
    if (line == std::string::npos) return report;
    const size_t name = line + std::char_traits<char>::length(FILENAME_LINE);
    if (report.compare(name, 2, BARE_PREFIX) == 0) report.replace(name, 2, shown);
    return report;
}

std::string withShownPrefix(std::string report, const std::string& access, const std::string& shown)
{
    for (size_t at = report.find(access); at != std::string::npos; at = report.find(access, at + shown.size()))
        report.replace(at, access.size(), shown);
    return report;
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

std::string bareLibraryFileName(const std::string& fileName) { return BARE_PREFIX + fileName; }

void showBareLibraryNamesUnder(const std::filesystem::path& shownPath)
{
    shownFolders().emplace_back(BARE_PREFIX, withSlash(shownPath.native()));
}

std::string withShownLibraryNames(std::string report)
{
    for (const auto& [access, shown] : shownFolders())
        report = access == BARE_PREFIX ? withShownBareName(std::move(report), shown)
                                       : withShownPrefix(std::move(report), access, shown);
    return report;
}

std::filesystem::path pathFromLibraryName(const char* name) { return std::filesystem::path(shownName(name)); }

std::string textOfLibraryName(const std::string& name) { return shownName(name); }

} // namespace ploverdane_cli
