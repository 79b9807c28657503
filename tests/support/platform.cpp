#include "support/platform.h"

#include <cstdlib>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace ploverdane_test {

#if defined(_WIN32)

// No mkdtemp: create_directory fails on a name that exists, which makes the
// first name it creates ours alone, as mkdtemp's is.
fs::path makeUniqueDir(const std::string& prefix)
{
    static unsigned counter = 0;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path candidate = base /
            (prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) + "-" +
             std::to_string(++counter));
        if (fs::create_directory(candidate)) return candidate;
    }
    throw std::runtime_error("makeUniqueDir: no free name under " + base.string());
}

void setEnvironment(const char* name, const std::string& value)
{
    if (_putenv_s(name, value.c_str()) != 0) throw std::runtime_error(std::string("cannot set ") + name);
}

// An empty value removes the variable from the C runtime's environment.
void unsetEnvironment(const char* name) { _putenv_s(name, ""); }

// Not std::filesystem::resize_file: mingw-w64's ftruncate64 under it first
// looks for the file's volume among all volumes to check the free space,
// and fails with "File too large" whenever that walk fails, which it does
// now and then under wine when many programs run at once.
void setFileSize(const fs::path& file, uint64_t byteCount)
{
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw fs::filesystem_error("cannot open to resize", file,
                                   std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(byteCount);
    const bool resized = SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!resized)
        throw fs::filesystem_error("cannot resize", file,
                                   std::error_code(static_cast<int>(error), std::system_category()));
}

std::string withNewlineEnds(std::string text)
{
    std::string::size_type kept = 0;
    // Compacts in place: kept never passes i, so no unread character is overwritten. "a\r\nb"
    // becomes "a\nb", while a CR without a following LF stays.
    for (std::string::size_type i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) text[kept++] = text[i];
    text.resize(kept);
    return text;
}

#else

fs::path makeUniqueDir(const std::string& prefix)
{
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X in the string's own buffer, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    return pattern;
}

void setEnvironment(const char* name, const std::string& value)
{
    if (setenv(name, value.c_str(), 1) != 0) throw std::runtime_error(std::string("cannot set ") + name);
}

void unsetEnvironment(const char* name) { unsetenv(name); }

void setFileSize(const fs::path& file, uint64_t byteCount) { fs::resize_file(file, byteCount); }

std::string withNewlineEnds(std::string text) { return text; }

#endif

} // namespace ploverdane_test
