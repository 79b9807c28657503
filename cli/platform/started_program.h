// A program started beside the command, whose whole answer is what it
// writes to its standard output: for work that reads what the command holds
// but shares nothing it changes. Started with posix_spawn, it shares no
// memory with the command (a fork would, copy on write, and each first write
// after it is a page copied; a thread beside the library's run slowed that
// run by a fifth). Not on Windows, where the caller does the work itself.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ploverdane_cli {

class HeldFolder;

// The descriptor of the folder handed down, in the started program.
constexpr int HANDED_FOLDER_DESCRIPTOR = 3;

// This program itself, to start in one of its modes.
std::filesystem::path thisProgram();

// In a started program: it ends when the program that started it does,
// where the platform can tell.
void endWithStarter();

class StartedProgram {
public:
    // program with arguments (after its name), folder handed down as
    // HANDED_FOLDER_DESCRIPTOR when given; nothing to read, nowhere to write
    // but the answer. Throws HostError when it cannot be started.
    StartedProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const HeldFolder* folder);
    // One whose answer was not asked for is killed and reaped.
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Waits for its whole answer; asked once. Throws HostError when it ended
    // otherwise than by exiting with status 0.
    std::string answer();

    struct Running; // the platform's

private:
    std::unique_ptr<Running> running_;
};

} // namespace ploverdane_cli
