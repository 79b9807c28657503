#include <optional>

#include <windows.h>

#include "base/host_error.h"
#include "platform/library_names.h"
#include "platform/windows_long_path.h"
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

// The C runtime hands a char name to CreateFileA, which takes MAX_PATH
// characters at most, prefix or not, unless Windows has long paths enabled
// (Windows 10 and later, for a program whose manifest asks).
bool longAnsiNamesWork()
{
    using Query = BOOLEAN(WINAPI*)();
    static const bool enabled = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const auto query = ntdll
            ? reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlAreLongPathsEnabled")))
            : nullptr;
        return query != nullptr && query() != FALSE;
    }();
    return enabled;
}

enum class Spelling {
    FITS,
    TOO_LONG,
    UNSPELLABLE
};

Spelling spellingOf(const std::wstring& path, std::string& name)
{
    const auto narrow = inAnsiCodePage(path);
    if (!narrow) return Spelling::UNSPELLABLE;
    if (path.size() >= MAX_PATH && !longAnsiNamesWork()) return Spelling::TOO_LONG;
    name = *narrow;
    return Spelling::FITS;
}

} // namespace

// The path with its prefix, then the folders above the file's own name in
// their short form (names of a set are plain ASCII), then the whole path so.
std::string libraryFileName(const fs::path& path)
{
    const std::wstring whole = extendedPath(path);
    std::string name;
    const Spelling asItIs = spellingOf(whole, name);
    if (asItIs == Spelling::FITS) return name;
    const size_t separator = whole.find_last_of(L'\\');
    if (separator != std::wstring::npos && separator + 1 < whole.size() &&
        spellingOf(shortFormOf(whole.substr(0, separator)) + whole.substr(separator), name) == Spelling::FITS)
        return name;
    if (spellingOf(shortFormOf(whole), name) == Spelling::FITS) return name;
    if (asItIs == Spelling::TOO_LONG)
        throw HostError("the path is longer than Windows allows here (" +
                            std::to_string(withoutExtendedPrefix(fs::path(whole)).native().size()) + " characters)",
                        path);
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

std::string textOfLibraryName(const std::string& name)
{
    return withoutExtendedPrefix(pathFromLibraryName(name.c_str())).u8string();
}

// The handle held keeps the folder's own path leading to it: the library
// is given that path.
void showLibraryNamesUnder(const fs::path&, const fs::path&) {}

// The working folder is never moved here (working_folder.h): no bare names.
std::string bareLibraryFileName(const std::string& fileName) { return fileName; }

void showBareLibraryNamesUnder(const fs::path&) {}

std::string withShownLibraryNames(std::string report) { return report; }

} // namespace ploverdane_cli
