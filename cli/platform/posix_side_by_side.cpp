#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <malloc.h>
#include <signal.h>

#include "platform/side_by_side.h"

namespace ploverdane_cli {
namespace {

// Enough to share the disk's flushes and spread the copying; more only
// costs their start.
constexpr size_t MOST_THREADS = 8;

// The threads allocate from the program's one heap: an arena of a thread's
// own grows a few pages at a time, a system call each (hundreds for a check
// whose walk reads 4 MB of IFO and BUP files), and is given back to the
// system when the thread ends. What they allocate is little beside that.
void shareOneHeap()
{
    static const bool shared = ::mallopt(M_ARENA_MAX, 1) == 1;
    (void)shared;
}

} // namespace

void runSideBySide(size_t count, const std::function<void(size_t)>& work)
{
    shareOneHeap();
    std::atomic<size_t> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    auto takeTurns = [&] {
        for (size_t i; (i = next++) < count;) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const size_t helpers = std::min(MOST_THREADS, count) - std::min<size_t>(1, count);
    try {
        while (threads.size() < helpers) threads.emplace_back(takeTurns);
    } catch (const std::system_error&) {
        // Fewer threads, or none: this one does the rest.
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    takeTurns();
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace ploverdane_cli
