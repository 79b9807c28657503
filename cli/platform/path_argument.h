// Paths as typed: the traps of the platform's shell.
#pragma once

#include <optional>
#include <string>

namespace ploverdane_cli {

// What is wrong with a folder argument (UTF-8) that cannot be what the user
// meant, and what they probably meant: on Windows a trailing space, which
// Windows leaves out of names, and a quote, which cmd keeps in an argument
// that ends in \" ("C:\My Disc\"). Nothing on POSIX systems, where both
// are characters of a name.
std::optional<std::string> mistypedPath(const std::string& argument);

// The folder argument as it was typed where the shell's reading of it can
// only have one source: on Windows, "P:\" (a drive's root, as Explorer
// hands over a dropped drive) arrives as P:" and is P:\ again. Otherwise
// the argument as it is.
std::string folderAsTyped(const std::string& argument);

} // namespace ploverdane_cli
