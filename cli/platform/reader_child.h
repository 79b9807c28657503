// A reader of untrusted input run in a process of its own, bounded in time
// and memory, that hands back only text: whatever the input makes the
// reader do (crash, hang, scribble over its memory) stays in that process.
// On POSIX the child is a fork of the command, made before the reader is
// touched; on Windows the program is started again in its reader mode, in
// a job object that bounds its memory and ends it with the command.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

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

// Runs work(argument) in a child and waits for it up to the deadline; the
// child is killed and reaped before this returns, whatever happened.
// Throws HostError when no child can be started. On Windows the child is
// the program in its reader mode, which runs the reader the program gives
// answerForParent there: work must be that reader.
ReaderAnswer answerOfReader(ReaderWork work, const std::string& argument, const ReaderLimits& limits);

// The program's reader mode: READER_MODE_ARGUMENT, then the argument.
constexpr const char* READER_MODE_ARGUMENT = "--ploverdane-reader-mode";

// In the reader mode: writes work(argument) to standard output as it is;
// the exit status.
int answerForParent(ReaderWork work, const std::string& argument);

} // namespace ploverdane_cli
