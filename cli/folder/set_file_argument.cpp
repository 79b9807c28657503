#include "folder/set_file_argument.h"

#include <regex>

#include "platform/separators.h"

namespace ploverdane_cli {
namespace {

// Made only for a file: every run is given a folder, and the expression
// costs more to make than the rest of the check of it.
bool isSetFileName(const std::string& name)
{
    static const std::regex SET_FILE("(VIDEO_TS|VTS_[0-9][0-9]_[0-9])\\.(IFO|BUP|VOB)", std::regex::icase);
    return std::regex_match(name, SET_FILE);
}

} // namespace

std::optional<std::string> setFileNamedAsFolder(const std::string& command, const std::filesystem::path& dir)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(dir, error) || !isSetFileName(dir.filename().u8string())) return std::nullopt;
    return dir.filename().u8string() +
        " is a file of a DVD-Video set, not a folder: name the folder that holds it, "
        "ploverdane " +
        command + " \"" + shownPath(absolutePath(dir).parent_path()) + "\"";
}

} // namespace ploverdane_cli
