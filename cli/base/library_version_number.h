// The version the library reports of itself.
#pragma once

#include <string>

namespace ploverdane_cli {

// "1.14"
std::string libraryVersionNumber();

} // namespace ploverdane_cli
