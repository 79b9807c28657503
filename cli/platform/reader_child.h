// A reader of untrusted input run in a process of its own, bounded in time
// and memory, that hands back only text: whatever the input makes the
// reader do (crash, hang, scribble over its memory) stays in that process.
// On POSIX the child is a fork of the command, made before the reader is
// touched; on Windows the program is started again in its reader mode, in
// a job object that bounds its memory and ends it with the command.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ploverdane_cli {

// The work of the child: its whole answer from one argument. Never called
// in the command's own process.
using ReaderWork = std::string (*)(const std::string& argument);

struct ReaderLimits {
    std::chrono::milliseconds deadline;
    uint64_t memoryBytes; // the child's address space (POSIX) or committed memory (Windows)
    size_t answerBytes;   // an answer any longer is cut off there and counts as broken
};

enum class ReaderEnd {
    ANSWERED,  // exited with status 0: text is what it wrote
    FAILED,    // ended by a signal, an exception or a status other than 0
    TIMED_OUT, // still running at the deadline: killed
    TOO_LONG,  // wrote more than answerBytes: killed
};

struct ReaderAnswer {
    ReaderEnd end = ReaderEnd::FAILED;
    std::string text;
    std::string how; // for FAILED: "signal 11", "exit status 3"
};

// work(argument) running in a child while the command goes on with other
// work; the deadline counts from the start. A reader whose answer was never
// asked for is killed and reaped with this object. On Windows the child is
// the program in its reader mode, which runs the reader the program gives
// answerForParent there: work must be that reader.
class StartedReader {
public:
    // Throws HostError when no child can be started.
    StartedReader(ReaderWork work, const std::string& argument, const ReaderLimits& limits);
    ~StartedReader();
    StartedReader(const StartedReader&) = delete;
    StartedReader& operator=(const StartedReader&) = delete;

    // Waits for it up to the deadline; the child is killed and reaped
    // before this returns, whatever happened. Asked once.
    ReaderAnswer answer();

    struct Running; // the platform's

private:
    std::unique_ptr<Running> running_;
};

// Starts work(argument) in a child and waits for its answer.
ReaderAnswer answerOfReader(ReaderWork work, const std::string& argument, const ReaderLimits& limits);

// In the reader's own process only: work(i) for every i below count, in
// order, each in a process of its own where the platform forks (POSIX:
// children of the reader, killed when it ends, sharing what it had read
// as the fork found it), else one after another (Windows). For lookups
// that each scan the same large table. Throws std::runtime_error when a
// piece does not answer, so the reader fails as a crash there would.
std::vector<std::string> readerPiecesSideBySide(size_t count, const std::function<std::string(size_t)>& work);

// The program's reader mode: READER_MODE_ARGUMENT, then the argument.
constexpr const char* READER_MODE_ARGUMENT = "--ploverdane-reader-mode";

// In the reader mode: writes work(argument) to standard output as it is;
// the exit status.
int answerForParent(ReaderWork work, const std::string& argument);

} // namespace ploverdane_cli
