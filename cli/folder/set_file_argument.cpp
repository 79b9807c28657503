#include "folder/set_file_argument.h"

#include <regex>

#include "platform/separators.h"

namespace ploverdane_cli {

std::optional<std::string> setFileNamedAsFolder(const std::string& command, const std::filesystem::path& dir)
{
    static const std::regex SET_FILE("(VIDEO_TS|VTS_[0-9][0-9]_[0-9])\\.(IFO|BUP|VOB)", std::regex::icase);
    std::error_code error;
    if (!std::filesystem::is_regular_file(dir, error) || !std::regex_match(dir.filename().u8string(), SET_FILE))
        return std::nullopt;
    return dir.filename().u8string() +
        " is a file of a DVD-Video set, not a folder: name the folder that holds it, "
        "ploverdane " +
        command + " \"" + shownPath(absolutePath(dir).parent_path()) + "\"";
}

} // namespace ploverdane_cli
