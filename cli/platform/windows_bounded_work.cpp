/*
 * Runs a piece of work on a thread of its own and waits for it no longer than the deadline; late
 * work is left running, not stopped.
 */
#include "platform/bounded_work.h"

#include <memory>

#include <windows.h>

#include "base/host_error.h"
#include "platform/windows_text.h"

namespace ploverdane_cli {
namespace {

DWORD WINAPI runWork(void* parameter)
{
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(parameter));
    (*work)();
    return 0;
}

} // namespace

// The win32 thread model of mingw-w64 has no std::thread.
bool finishedWithin(std::function<void()> work, std::chrono::milliseconds deadline)
{
    // On the heap because the thread may outlive this call: runWork deletes it. For the same
    // reason work must not refer to the caller's locals.
    auto* owned = new std::function<void()>(std::move(work));
    HANDLE thread = CreateThread(nullptr, 0, runWork, owned, 0, nullptr);
    if (thread == nullptr) {
        delete owned;
        throw HostError("cannot start a thread: " + windowsErrorText(GetLastError()));
    }
    const DWORD waited = WaitForSingleObject(thread, static_cast<DWORD>(deadline.count()));
    CloseHandle(thread);
    return waited == WAIT_OBJECT_0;
}

} // namespace ploverdane_cli
