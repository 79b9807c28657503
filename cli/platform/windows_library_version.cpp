#include <vector>

#include <windows.h>

#include "base/library_version_number.h"
#include "platform/library_version.h"

namespace ploverdane_cli {
namespace {

// "1.14.0.0", the file version in PLOVERDANE.DLL's version resource, or
// empty when it has none.
std::string dllFileVersion()
{
    HMODULE dll = GetModuleHandleW(L"PLOVERDANE.DLL");
    wchar_t path[MAX_PATH];
    if (dll == nullptr || GetModuleFileNameW(dll, path, MAX_PATH) == 0) return {};
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return {};
    std::vector<unsigned char> record(size);
    if (!GetFileVersionInfoW(path, 0, size, record.data())) return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || info == nullptr) return {};
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
        std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

} // namespace

std::string libraryVersionText()
{
    // Asked first, so that the DLL is loaded when its file is looked for.
    std::string text = "ploverdane " + libraryVersionNumber();
    const std::string file = dllFileVersion();
    return file.empty() ? text + " (PLOVERDANE.DLL has no version resource)" : text + " (PLOVERDANE.DLL " + file + ")";
}

} // namespace ploverdane_cli
