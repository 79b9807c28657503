#include "platform/windows_long_path.h"

#include <algorithm>

#include <windows.h>

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

const std::wstring EXTENDED = L"\\\\?\\";
const std::wstring EXTENDED_UNC = L"\\\\?\\UNC\\";
const std::wstring DEVICE = L"\\\\.\\";

bool startsWith(const std::wstring& text, const std::wstring& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// GetFullPathNameW takes paths of any length, given the room.
std::wstring fullPathOf(const std::wstring& path)
{
    std::wstring full(std::max<size_t>(path.size() + MAX_PATH, MAX_PATH), L'\0');
    for (;;) {
        const DWORD size = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (size == 0) return path;
        if (size < full.size()) return full.substr(0, size);
        // When the buffer is too small, the size returned counts the closing null as well, so the
        // next call has room unless the current folder changed in between.
        full.resize(size);
    }
}

} // namespace

std::wstring extendedPath(const fs::path& path)
{
    std::wstring text = path.native();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    if (text.empty() || startsWith(text, EXTENDED) || startsWith(text, DEVICE)) return text;
    std::wstring full = fullPathOf(text);
    // "P:" in a folder gives "P:\folder\": only a root keeps its separator.
    while (full.size() > 3 && full.back() == L'\\' && full[full.size() - 2] != L':') full.pop_back();
    if (startsWith(full, EXTENDED) || startsWith(full, DEVICE)) return full;
    // "\\server\share" loses its two backslashes here and becomes "\\?\UNC\server\share".
    if (startsWith(full, L"\\\\")) return EXTENDED_UNC + full.substr(2);
    return EXTENDED + full;
}

fs::path withoutExtendedPrefix(const fs::path& path)
{
    const std::wstring& text = path.native();
    // This test comes first because EXTENDED also matches here: it would leave "UNC\server\share".
    if (startsWith(text, EXTENDED_UNC)) return fs::path(L"\\\\" + text.substr(EXTENDED_UNC.size()));
    if (startsWith(text, EXTENDED) || startsWith(text, L"//?/")) return fs::path(text.substr(EXTENDED.size()));
    return path;
}

} // namespace ploverdane_cli
