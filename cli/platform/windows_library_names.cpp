#include "platform/library_names.h"

#include <windows.h>

#include <optional>

#include "base/host_error.h"
#include "platform/windows_text.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

// The text in the ANSI code page, or nothing when the code page cannot
// spell it (no best-fit substitutes: "é" must not quietly become "e").
std::optional<std::string> inAnsiCodePage(const std::wstring& text)
{
    if (text.empty()) return std::string();
    const UINT codePage = GetACP();
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL substituted = FALSE;
    BOOL* asked = codePage == CP_UTF8 ? nullptr : &substituted;
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, asked);
    if (size <= 0 || substituted) return std::nullopt;
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), length, narrow.data(), size, nullptr, asked);
    if (substituted) return std::nullopt;
    return narrow;
}

// The short (8.3) form of an existing path; the same path where the volume
// keeps no short names.
std::wstring shortFormOf(const std::wstring& path)
{
    const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0) return path;
    std::wstring shortPath(size, L'\0');
    const DWORD written = GetShortPathNameW(path.c_str(), shortPath.data(), size);
    if (written == 0 || written >= size) return path;
    shortPath.resize(written);
    return shortPath;
}

} // namespace

std::string libraryFileName(const fs::path& path)
{
    const std::wstring whole = path.native();
    if (const auto name = inAnsiCodePage(whole)) return *name;
    // The file's own name as it is where it can be (names of a set are
    // plain ASCII), only the folders above it shortened.
    if (path.has_parent_path() && path.has_filename()) {
        const std::wstring shortFolder = shortFormOf(path.parent_path().native());
        if (const auto name = inAnsiCodePage(shortFolder + L"\\" + path.filename().native())) return *name;
    }
    if (const auto name = inAnsiCodePage(shortFormOf(whole))) return *name;
    throw HostError("the library opens files by names in the ANSI code page (" + std::to_string(GetACP()) +
                        "), which cannot spell this path, and the volume keeps no short (8.3) name for it; "
                        "rename the folder or move the set",
                    path);
}

std::string libraryFileName(const fs::path& folder, const std::string& fileName)
{
    return libraryFileName(folder / fs::u8path(fileName));
}

fs::path pathFromLibraryName(const char* name)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (length <= 1) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return fs::path(wide);
}

std::string textOfLibraryName(const std::string& name) { return pathFromLibraryName(name.c_str()).u8string(); }

} // namespace ploverdane_cli
