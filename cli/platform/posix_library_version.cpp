#include "library_version.h"

#include "library_version_number.h"

namespace ploverdane_cli {

std::string libraryVersionText() { return "ploverdane " + libraryVersionNumber(); }

} // namespace ploverdane_cli
