/*
 * Takes path arguments exactly as typed and reports none of them as mistyped.
 */
#include "platform/path_argument.h"

namespace ploverdane_cli {

std::optional<std::string> mistypedPath(const std::string&) { return std::nullopt; }

std::string folderAsTyped(const std::string& argument) { return argument; }

} // namespace ploverdane_cli
