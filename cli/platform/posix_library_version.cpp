/*
 * Puts a fixed word before the library's version number.
 */
#include "base/library_version_number.h"
#include "platform/library_version.h"

namespace ploverdane_cli {

std::string libraryVersionText() { return "ploverdane " + libraryVersionNumber(); }

} // namespace ploverdane_cli
