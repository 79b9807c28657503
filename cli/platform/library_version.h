// What --version shows.
#pragma once

#include <string>

namespace ploverdane_cli {

// "ploverdane 1.14", from the library's own version (MirvalenGetVersion);
// on Windows the DLL's file version from its resource is added.
std::string libraryVersionText();

} // namespace ploverdane_cli
