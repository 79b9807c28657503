// Work done in a process of its own beside the command, for work that reads
// what the command holds but changes nothing it shares: on POSIX a fork,
// which sees the command's memory as the fork found it and has its own
// heap, address space and table of open files, so that neither process
// waits on the other's allocations, page faults or opens (a thread beside
// the library's run slowed that run by a fifth). On Windows the work is done
// at once, in the command. Its answer is text.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ploverdane_cli {

class SideProcess {
public:
    // Starts work; throws HostError when no process can be started.
    explicit SideProcess(const std::function<std::string()>& work);
    // One whose answer was not asked for is killed and reaped.
    ~SideProcess();
    SideProcess(const SideProcess&) = delete;
    SideProcess& operator=(const SideProcess&) = delete;

    // Waits for its whole answer; asked once. Throws HostError when the
    // work threw or the process ended otherwise than by answering.
    std::string answer();

    struct Running; // the platform's

private:
    std::unique_ptr<Running> running_;
};

} // namespace ploverdane_cli
