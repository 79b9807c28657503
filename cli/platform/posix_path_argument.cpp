/*
 * Takes path arguments as typed, reporting none as mistyped.
 */
#include "platform/path_argument.h"

namespace ploverdane_cli {

std::optional<std::string> mistypedPath(const std::string&) { return std::nullopt; }

} // namespace ploverdane_cli
