#include "environment.h"

#include <cstdlib>

#include "windows_text.h"

namespace ploverdane_cli {

std::optional<std::string> environmentVariable(const char* name)
{
    const wchar_t* value = _wgetenv(wideFromUtf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return utf8FromWide(value);
}

} // namespace ploverdane_cli
