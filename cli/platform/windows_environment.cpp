#include <cstdlib>

#include "platform/environment.h"
#include "platform/windows_text.h"

namespace ploverdane_cli {

std::optional<std::string> environmentVariable(const char* name)
{
    const wchar_t* value = _wgetenv(wideFromUtf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return utf8FromWide(value);
}

// "NAME=" removes it from the C runtime's environment, which the DLL shares.
void unsetEnvironmentVariable(const char* name) { _putenv((std::string(name) + "=").c_str()); }

std::string variableAsWritten(const char* name) { return "%" + std::string(name) + "%"; }

} // namespace ploverdane_cli
