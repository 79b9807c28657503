// Standard output as the program's results leave it. A write that fails
// there (a full disk, a closed pipe under an ignored SIGPIPE) must not pass
// unseen: a script reading the JSON would get nothing and a good status.
#pragma once

#include <optional>
#include <string>

namespace ploverdane_cli {

// Takes std::cout over where the platform needs it to see failed writes;
// called once, before anything is written.
void watchStandardOutput();

// Flushes and closes standard output: why a write or the close failed, or
// nothing when all of it got out.
std::optional<std::string> closeStandardOutput();

} // namespace ploverdane_cli
