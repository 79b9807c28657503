// platform/: only what differs between POSIX and Windows, behind small headers; includes nothing from above.
// The environment as the program reads it.
#pragma once

#include <optional>
#include <string>

namespace ploverdane_cli {

// The variable's value in UTF-8, or nothing when it is not set.
std::optional<std::string> environmentVariable(const char* name);

// Removes the variable, also from what the library's C runtime sees.
void unsetEnvironmentVariable(const char* name);

// The variable as this platform's shell writes its value: $NAME, %NAME%.
std::string variableAsWritten(const char* name);

} // namespace ploverdane_cli
