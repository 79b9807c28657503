// A child process of the command, killed and reaped on every way out that
// has not reaped it, and the words for how one ended.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <sys/types.h>

namespace ploverdane_cli {

class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The status once it has ended, within the deadline.
    bool waitUntil(std::chrono::steady_clock::time_point deadline, int& status);
    // Its status once it has ended; none when the system has lost it.
    std::optional<int> waitForEnd();

private:
    pid_t pid_;
};

// "signal 11", "exit status 3".
std::string howChildEnded(int status);

} // namespace ploverdane_cli
