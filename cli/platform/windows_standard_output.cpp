#include "platform/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "base/host_error.h"

namespace ploverdane_cli {

// The C runtime's stdout carries std::cout here, and keeps its error flag.
void watchStandardOutput() {}

std::optional<std::string> closeStandardOutput()
{
    errno = 0;
    std::cout.flush();
    const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!failed) return std::nullopt;
    return errno != 0 ? systemErrorText(errno) : std::string("the output could not be written");
}

} // namespace ploverdane_cli
