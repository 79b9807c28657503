/*
 * Turns paths into UTF-8 text or absolute form, falling back to the path as given when it cannot
 * be made absolute.
 */
#include <system_error>

#include "platform/separators.h"

namespace ploverdane_cli {

bool backslashSeparatesFolders() { return false; }

std::string shownPath(const std::filesystem::path& path) { return path.u8string(); }

std::string shownAbsolutePath(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).u8string();
}

std::filesystem::path absolutePath(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // Normalised as text alone: "/a/link/../b" becomes "/a/b" even where link is a symbolic link.
    return (error ? path : absolute).lexically_normal();
}

} // namespace ploverdane_cli
