/*
 * Copies strerror's text into a string, as later calls may overwrite it.
 */
#include "base/host_error.h"

#include <cstring>

namespace ploverdane_cli {

std::string systemErrorText(int error) { return std::strerror(error); }

} // namespace ploverdane_cli
