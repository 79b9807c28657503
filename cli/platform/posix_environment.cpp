/*
 * Reads and removes variables of this process's environment, and tells a variable set to an empty
 * string from an unset one (nullopt).
 */
#include <cstdlib>

#include "platform/environment.h"

namespace ploverdane_cli {

std::optional<std::string> environmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void unsetEnvironmentVariable(const char* name) { ::unsetenv(name); }

std::string variableAsWritten(const char* name) { return "$" + std::string(name); }

} // namespace ploverdane_cli
