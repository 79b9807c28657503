#include <algorithm>

#include "platform/separators.h"
#include "platform/windows_long_path.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {

bool backslashSeparatesFolders() { return true; }

namespace {

// "P:" and "P:VIDEO_TS" are relative to the current folder of drive P,
// which the user may not have in mind: they are shown from the root.
bool isDriveRelative(const std::wstring& text)
{
    return text.size() >= 2 && text[1] == L':' && (text.size() == 2 || (text[2] != L'\\' && text[2] != L'/'));
}

bool hasLiteralPrefix(const fs::path& path)
{
    const std::wstring& text = path.native();
    return text.size() >= 4 && (text[0] == L'\\' || text[0] == L'/') && (text[1] == L'\\' || text[1] == L'/') &&
        (text[2] == L'?' || text[2] == L'.') && (text[3] == L'\\' || text[3] == L'/');
}

// "...\VIDEO_TS\" names the folder as "...\VIDEO_TS" does, and is shown so;
// a root keeps its "\", and a device path stays as it is.
void dropTrailingSeparators(std::wstring& text)
{
    if (text.rfind(L"\\\\.\\", 0) == 0) return;
    while (text.size() > 1 && text.back() == L'\\' &&
           !fs::path(text.substr(0, text.size() - 1)).relative_path().empty())
        text.pop_back();
}

} // namespace

std::string shownPath(const fs::path& path)
{
    std::wstring text = withoutExtendedPrefix(path).native();
    if (isDriveRelative(text)) text = withoutExtendedPrefix(fs::path(extendedPath(path))).native();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    dropTrailingSeparators(text);
    return fs::path(text).u8string();
}

std::string shownAbsolutePath(const fs::path& path) { return shownPath(fs::path(extendedPath(path))); }

// extendedPath resolves a path without the prefix, and leaves one with it
// as given; the prefix it adds is taken off again.
fs::path absolutePath(const fs::path& path)
{
    const fs::path extended(extendedPath(path));
    return hasLiteralPrefix(path) ? extended : withoutExtendedPrefix(extended);
}

} // namespace ploverdane_cli
