// The one line on stderr that says why a command failed, with control
// characters in names escaped (printable.h).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "ploverdane.h"

namespace ploverdane_cli {

class HostError;

// A failed library run: what failed in words, the code and its name, then
// the file, domain, title set and VOB file as far as the status record
// holds them. detail, when not empty, is the host's own explanation (for a
// code that one of its operations answered).
std::string libraryErrorLine(const std::string& command, int32_t code, const LastErrorInfo& info,
                             const std::string& detail = {});

// A failure of the host itself, with its code and name at the end.
std::string hostErrorLine(const std::string& command, const HostError& error);

// A run that a stop signal ended ("stopped by SIGINT ..."): no failure, so
// no code, like the line the signal handler writes.
std::string stopLine(const std::string& command, const HostError& stop);

// Any other exception that ends a command.
std::string otherErrorLine(const std::string& command, const std::exception& error);

} // namespace ploverdane_cli
