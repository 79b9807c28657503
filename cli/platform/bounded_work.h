// Work run on a thread of its own, waited for up to a deadline: for a
// reader that cannot be interrupted and may, on damaged input, take hours.
#pragma once

#include <chrono>
#include <functional>

namespace ploverdane_cli {

// True when work finished within the deadline. Otherwise it is left
// running: whatever it uses must be its own (captured by value).
// Throws HostError when no thread can be started.
bool finishedWithin(std::function<void()> work, std::chrono::milliseconds deadline);

} // namespace ploverdane_cli
