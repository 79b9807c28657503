/*
 * Implements the same four helpers twice, once on the Windows C runtime and once on POSIX calls,
 * with the preprocessor choosing one set. The folder helper relies in both cases on a creation
 * step that cannot succeed on an existing name. The text helper does real work only on Windows.
 */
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
        // The counter grows on every attempt, so a retry within the same clock tick still tries a
        // new name.
        const fs::path candidate = base / (prefix + std::to_string(GetCurrentProcessId()) + "-" +
                                           std::to_string(GetTickCount()) + "-" + std::to_string(++counter));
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

std::string withNewlineEnds(std::string text) { return text; }

#endif

} // namespace ploverdane_test
