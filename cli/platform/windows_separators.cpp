#include "platform/separators.h"

#include <algorithm>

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

} // namespace

std::string shownPath(const fs::path& path)
{
    std::wstring text = withoutExtendedPrefix(path).native();
    if (isDriveRelative(text)) text = withoutExtendedPrefix(fs::path(extendedPath(path))).native();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return fs::path(text).u8string();
}

std::string shownAbsolutePath(const fs::path& path) { return shownPath(fs::path(extendedPath(path))); }

} // namespace ploverdane_cli
