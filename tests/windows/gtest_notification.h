// GoogleTest's Windows build takes std::mutex and std::condition_variable for
// one class only, Notification, with which its own tests of threads start
// them together. The win32 threads variant of GCC 12 has neither, so this
// header (force-included wherever GoogleTest's headers are, see
// WineTests.cmake) gives GoogleTest the class on an atomic flag instead. Our
// tests never start a thread; the class is there for GoogleTest to compile.
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { notified_.store(true); }
    void WaitForNotification()
    {
        while (!notified_.load()) {}
    }

private:
    std::atomic<bool> notified_{false};
};

} // namespace internal
} // namespace testing
