#include "platform/side_by_side.h"

namespace ploverdane_cli {

// The win32 threads variant of mingw-w64's runtime has no std::thread.
void runSideBySide(size_t count, const std::function<void(size_t)>& work)
{
    for (size_t i = 0; i < count; ++i) work(i);
}

} // namespace ploverdane_cli
