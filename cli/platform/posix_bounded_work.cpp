/*
 * Runs work on a detached thread and waits for it up to the deadline; once that passes the caller
 * gets false but the work runs on, so whatever it captured must outlive this call.
 */
#include "platform/bounded_work.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/host_error.h"

namespace ploverdane_cli {

bool finishedWithin(std::function<void()> work, std::chrono::milliseconds deadline)
{
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    // Shared with the thread, which may still lock and signal it after a timed-out caller has
    // returned.
    auto state = std::make_shared<State>();
    try {
        std::thread([state, work = std::move(work)] {
            work();
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
            state->ended.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        throw HostError(std::string("cannot start a thread: ") + e.what());
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    return state->ended.wait_for(lock, deadline, [&] { return state->done; });
}

} // namespace ploverdane_cli
