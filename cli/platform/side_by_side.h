// Independent pieces of one step, run on several threads where the
// platform's C++ runtime has them (the Windows build's has none), else one
// after another: for waits on the disk, and work on many files, that would
// otherwise queue up behind each other.
#pragma once

#include <cstddef>
#include <functional>

namespace ploverdane_cli {

// Calls work(i) once for every i below count, and returns when every call
// has; then the first exception a call threw, if any, is thrown on. The
// calls must not share anything they change. The threads take no signal: a
// stop signal stays with the program's own.
void runSideBySide(size_t count, const std::function<void(size_t)>& work);

} // namespace ploverdane_cli
